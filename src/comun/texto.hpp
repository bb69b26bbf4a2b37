#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8, UTF-16 and Unicode scalar values. Limits of the program come in three units: bytes, UTF-16
// code units (Windows lengths) and scalar values (characters as the user sees them, near enough).
// Decoding is strict: overlong forms, surrogates and values above U+10FFFF are invalid, and every
// invalid sequence decodes as one U+FFFD.

inline constexpr char32_t CARACTER_REEMPLAZO = U'\uFFFD';

bool es_utf8_valido(std::string_view texto);

std::u32string utf8_a_escalares(std::string_view texto);
std::string escalares_a_utf8(std::u32string_view escalares);
// Appends one scalar value; a surrogate or a value above U+10FFFF is written as U+FFFD.
void anadir_utf8(std::string& destino, char32_t escalar);

std::u16string utf8_a_utf16(std::string_view texto);
// A lone surrogate (for example a text cut inside a pair) becomes U+FFFD.
std::string utf16_a_utf8(std::u16string_view texto);

std::size_t contar_escalares(std::string_view texto);
std::size_t contar_unidades_utf16(std::string_view texto);

// The text without any number of leading U+FEFF (byte-order marks).
std::string_view sin_marcas_de_orden(std::string_view texto);

// Reads the scalar value that starts at `pos` and moves `pos` past it (invalid bytes: U+FFFD, one
// sequence at a time). Precondition: pos < texto.size().
char32_t leer_escalar(std::string_view texto, std::size_t& pos);

// Outside text quoted in a message or a log line (an error reply's body, a library's error text): up to
// this many bytes of it.
inline constexpr std::size_t EXTRACTO_MAXIMO = 300;

// `texto` unchanged when it fits in `maximo` bytes; otherwise its first bytes, cut at a character boundary,
// with control characters as blanks, followed by "… (N bytes)".
std::string extracto(std::string_view texto, std::size_t maximo = EXTRACTO_MAXIMO);

// The text as something to paste: a CR LF pair and a lone CR become LF, every other control character
// (C0, DEL, C1) but LF and tab is dropped, and invalid UTF-8 becomes U+FFFD. A terminal would otherwise
// act on them (ESC [201~ ends a bracketed paste; CR runs the line).
std::string texto_sin_controles(std::string_view texto);
