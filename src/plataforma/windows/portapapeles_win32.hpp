#pragma once

#include "comun/resultado.hpp"
#include "plataforma/portapapeles.hpp"

#include <memory>

// The Windows clipboard, on a thread of its own with a clipboard-owner window where every open of the
// clipboard happens. Our text is offered and rendered only when a program asks for it, so the fetches
// are counted and the restore after a paste waits for the target's. There is no selection apart from
// the clipboard. Fails when the thread or its window cannot be made.
Resultado<std::unique_ptr<Portapapeles>> crear_portapapeles_win32();
