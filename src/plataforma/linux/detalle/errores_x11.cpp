#include "plataforma/linux/detalle/errores_x11.hpp"

#include <X11/Xlibint.h>

namespace {

// Xlib asks every extension's error hook before the global handler; a hook that answers true has
// handled the error.
int tragar_error(Display*, xError*, XExtCodes*, int* retorno) {
    *retorno = 0;
    return True;
}

}  // namespace

void silenciar_errores_x11(Display* pantalla) {
    if (XExtCodes* codigos = XAddExtension(pantalla)) XESetError(pantalla, codigos->extension, tragar_error);
}
