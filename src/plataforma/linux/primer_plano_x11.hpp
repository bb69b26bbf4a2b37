#pragma once

#include "plataforma/primer_plano.hpp"

#include <memory>

// The active window of an X11 desktop (_NET_ACTIVE_WINDOW, or the focus when no window manager runs),
// its title, and its executable through the owning process (X-Resource, else _NET_WM_PID).
std::unique_ptr<PrimerPlano> crear_primer_plano_x11();
