#pragma once

// Include last: Xlib's macros (None, Bool...) clash with the test framework's names.
#include <X11/Xlib.h>

// The window's ancestor just below the root: the window manager's frame of its top level, if it made one.
inline Window ventana_tope(Display* d, Window w) {
    for (;;) {
        Window raiz, padre, *hijos = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &raiz, &padre, &hijos, &n)) return w;
        if (hijos) XFree(hijos);
        if (padre == raiz || padre == 0) return w;
        w = padre;
    }
}
