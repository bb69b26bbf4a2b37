#pragma once

#include "comun/resultado.hpp"

#include <filesystem>
#include <string_view>

// The program's own process: where its executable lives, replacing that file, restarting, leaving.

// Call first thing in main, on the main thread: saves the executable's path and the arguments for the
// restart. The path is resolved now, because once an update has replaced the file the running image
// names the deleted one.
void recordar_proceso(int argc, char** argv);
// The path saved by recordar_proceso (empty before). Any thread.
std::filesystem::path ruta_ejecutable();

// Puts `bytes` in place of the executable file `destino` in one step: a new file in the same folder,
// made executable and flushed to disk, then renamed over the old one. On any failure the old file stays
// as it was and nothing is left behind. Any thread.
Hecho reemplazar_ejecutable(const std::filesystem::path& destino, std::string_view bytes);

// Replaces this process with a new run of the saved executable and arguments. Every descriptor the
// program opens is close-on-exec, so the new image starts clean. Returns only when that failed.
Hecho reiniciar_proceso();

// Ends the process now with `codigo`, without running destructors under the threads that still run.
[[noreturn]] void terminar_proceso(int codigo);
