#pragma once

#include <cstdint>
#include <string>

// The program that has the user's focus, as the desktop reports it. Raw facts only: limits and the
// file name are worked out above this seam.
struct DatosPrimerPlano {
    std::string titulo;         // UTF-8 window title; empty when there is no window or it has none
    std::string ruta;           // full path of the window's executable; empty when it cannot be read
    std::uint64_t ventana = 0;  // the window itself; 0 when there is none
    long pid = 0;               // the window's process; 0 when it cannot be read
    // The window's class and instance names (X11 WM_CLASS), empty when it has none.
    std::string clase{}, instancia{};
    // The window belongs to this very process: one of the program's own windows.
    bool propia = false;
};

class PrimerPlano {
public:
    virtual ~PrimerPlano() = default;
    // Never fails: what cannot be read stays empty. Called from one thread at a time (the engine's).
    virtual DatosPrimerPlano leer() = 0;
};
