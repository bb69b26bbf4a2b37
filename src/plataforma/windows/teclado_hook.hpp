#pragma once

#include "plataforma/teclado.hpp"

#include <memory>

// Global keys on Windows: a low-level keyboard hook installed by the thread that runs the source,
// which pumps its own messages; D is swallowed by the hook itself while it is held back. One source
// runs at a time in a process.
std::unique_ptr<FuenteTeclado> crear_fuente_teclado_hook();
