#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode character properties and case mapping, from tables generated out of ICU 72 (Unicode 15.0) by
// herramientas/generar_tablas_unicode.cpp, so that nothing here needs ICU at run time.
// Texts are UTF-8; invalid bytes count as U+FFFD.

bool es_espacio_blanco(char32_t c);  // White_Space
bool es_alfabetico(char32_t c);      // Alphabetic
bool es_numerico(char32_t c);        // general category Nd, Nl or No
// Alphabetic or numeric (ASCII letters and digits included).
bool es_alfanumerico(char32_t c);

// Full lower-case mapping of the root locale, as ICU's u_strToLower with "" does it: may lengthen the
// text (U+0130 becomes i + U+0307) and lowers a capital sigma at the end of a word to ς.
std::string a_minusculas(std::string_view texto);

// The text without White_Space at either end.
std::string_view recortar_espacios(std::string_view texto);
// The non-empty pieces between runs of White_Space.
std::vector<std::string_view> dividir_palabras(std::string_view texto);
std::size_t contar_palabras(std::string_view texto);
