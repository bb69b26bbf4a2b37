#pragma once

#include "comun/resultado.hpp"
#include "plataforma/portapapeles.hpp"

#include <memory>

// The X11 clipboard: a thread of its own with its own display connection and an unmapped window
// that owns CLIPBOARD whenever the program has written to it. X11 selections die with their owner,
// so the program keeps one of these for its whole run. Needs XInitThreads() first.
Resultado<std::unique_ptr<Portapapeles>> crear_portapapeles_x11();
