#pragma once

#include <optional>
#include <string>
#include <string_view>

// The name the tone table knows for a program's file name, where the system names its programs otherwise
// (Linux: firefox-esr is firefox.exe); nothing when the name is the table's own. `programa` is lower-case.
// Used for the tone only: the history keeps the real name.
std::optional<std::string> nombre_de_tabla_tono(std::string_view programa);
