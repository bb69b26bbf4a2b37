#pragma once

#include <X11/Xlib.h>

// Xlib must be told about threads before any connection is opened, as the program's main does.
inline const bool x11_hilos_listos = XInitThreads() != 0;
