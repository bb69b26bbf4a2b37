#pragma once

#include "comun/resultado.hpp"
#include "plataforma/campo_enfocado.hpp"

#include <memory>

// The focused element of the foreground window through Active Accessibility (role and states) and the
// window's own text (WM_GETTEXT), each message to the other program bounded by `plazo_ms`. Used where
// UI Automation is not implemented.
Resultado<std::unique_ptr<CampoEnfocado>> crear_campo_enfocado_msaa(int plazo_ms = 400);
