#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "datos/base.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The personal dictionary: the table `diccionario` of the history database. Words are unique without
// regard to ASCII letter case (SQLite's NOCASE): Hola and hola are one word, Ñandú and ñandú two.

inline constexpr std::size_t LARGO_MAXIMO_PALABRA = 48;  // scalar values
inline constexpr std::size_t PALABRAS_MAXIMAS = 4;

// The word rule: trims white space, then every non-alphanumeric character at both ends; the rest must be
// non-empty, at most 48 characters and 4 words long, and hold at least one letter. Inside, the text stays as
// typed. Nothing when the text is not acceptable.
std::optional<std::string> normalizar_palabra(std::string_view texto);

// True when a new row was stored; false when the text breaks the rule (the database is not touched) or
// the word is already there (that row keeps its case and time).
Resultado<bool> anadir_palabra(Base& base, std::string_view texto);
// Newest first.
Resultado<std::vector<std::string>> listar_palabras(Base& base);
// Deletes the word exactly as given (no trimming); succeeds when nothing matched.
Hecho borrar_palabra(Base& base, std::string_view palabra);

// Command bodies: each opens its own connection and closes it before it replies.
Resultado<json_ordenado> diccionario_listar();                          // array of strings
Resultado<json_ordenado> diccionario_anadir(std::string_view palabra);  // boolean
Resultado<json_ordenado> diccionario_borrar(std::string_view palabra);  // null
