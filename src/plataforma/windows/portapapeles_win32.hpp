#pragma once

#include <memory>

#include "comun/resultado.hpp"
#include "plataforma/portapapeles.hpp"

// The Windows clipboard, Unicode text only. The text is handed to the system whole when written, so
// nothing shows when another program takes it: the wait after a paste is the fixed minimum. There is
// no selection apart from the clipboard.
Resultado<std::unique_ptr<Portapapeles>> crear_portapapeles_win32();
