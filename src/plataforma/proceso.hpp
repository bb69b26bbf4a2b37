#pragma once

#include "comun/resultado.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The program's own process: where its executable lives, replacing that file, restarting, leaving.

// Call first thing in main, on the main thread: saves the executable's path and the command line for the
// restart (the system's own, where argv could lose letters), and removes what an earlier replacement of
// the executable left behind. The path is resolved now, because once an update has replaced the file the
// running image may name another one.
void recordar_proceso(int argc, char** argv);
// The path saved by recordar_proceso (empty before). Any thread.
std::filesystem::path ruta_ejecutable();
// The arguments saved by recordar_proceso, the program's name first, as UTF-8. Any thread.
std::vector<std::string> argumentos_proceso();

// The update manifest's key for this build's packages: "linux-x86_64" or "windows-x86_64".
std::string plataforma_paquetes();

// Puts `bytes` in place of the executable file `destino`, which may be the running one: the new file is
// written and flushed beside it under another name first, and only then takes the name. On any failure
// the old file stays as it was and nothing is left behind. Any thread.
Hecho reemplazar_ejecutable(const std::filesystem::path& destino, std::string_view bytes);

// Ends this run and starts the saved executable again with the same arguments; the new run finds the
// single instance free and nothing of this one's open files. Returns only when that failed; a new run
// that could not be started leaves this one holding the single instance.
Hecho reiniciar_proceso();

// Ends the process now with `codigo`, without running destructors under the threads that still run; what
// was registered with deshacer_al_salir (comun/salida.hpp) runs first, and before a restart too.
[[noreturn]] void terminar_proceso(int codigo);
