#pragma once

#include "comun/json.hpp"

#include <filesystem>
#include <optional>

class Autoarranque;

// The program's entry: builds everything, runs the event loop, and never returns while the program
// runs. Returns the process's exit code only where the start failed.
int ejecutar(int argc, char** argv);

// The stored `arranque` setting applied at start: true (or anything that is not a boolean) switches start
// with the system on; false switches it off when it is on. Every result is ignored.
void aplicar_arranque(const json& ajustes, Autoarranque& autoarranque);

// The first-run marker `saludado` in `carpeta`: true (greet) when there is no folder, or when the marker
// was missing and has now been created (errors ignored); false when anything already has the name.
bool primer_arranque(const std::optional<std::filesystem::path>& carpeta);
