#pragma once

#include "comun/resultado.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// JSON helpers shared by every layer. Plain `json` keeps object keys in byte order (settings, request
// bodies, event payloads); `ordered_json` keeps them in insertion order (replies whose key order is fixed).
// Nothing here throws.

using json = nlohmann::json;
using json_ordenado = nlohmann::ordered_json;

// Deeper input is refused: dumping it later would recurse once per level and could exhaust the stack.
inline constexpr int PROFUNDIDAD_MAXIMA_JSON = 128;

// Parses a whole JSON text (surrounding white space allowed). A syntax error, invalid UTF-8 inside a
// string or nesting deeper than `profundidad_maxima` gives the parser's message text.
Resultado<json> leer_json(std::string_view texto, int profundidad_maxima = PROFUNDIDAD_MAXIMA_JSON);
Resultado<json_ordenado> leer_json_ordenado(std::string_view texto, int profundidad_maxima = PROFUNDIDAD_MAXIMA_JSON);

// Compact text (no blanks between tokens). Invalid UTF-8 in strings becomes U+FFFD instead of throwing.
std::string volcar_json(const json& valor);
std::string volcar_json(const json_ordenado& valor);

// The value when it is an integer that fits in a signed 64-bit integer (the parser stores every
// non-negative integer as unsigned, and 3.0 or 3e2 as floating point: neither of those counts).
std::optional<std::int64_t> entero_json(const json& valor);
std::optional<std::int64_t> entero_json(const json_ordenado& valor);
