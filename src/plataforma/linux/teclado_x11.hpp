#pragma once

#include "plataforma/teclado.hpp"

#include <memory>

// Global keys on an X11 desktop: XInput2 raw key events of every master keyboard, read on the thread
// that runs the source; D is kept from the focused program by a passive grab of Ctrl+Alt+D.
std::unique_ptr<FuenteTeclado> crear_fuente_teclado_x11();
