#pragma once

#include <X11/Xlib.h>

// Makes X errors of requests on `pantalla` come back as failed calls (a window that vanished, a key
// combination another client holds) instead of reaching the process's error handler, which in Xlib and
// GDK ends the program. Only this connection is affected.
void silenciar_errores_x11(Display* pantalla);
