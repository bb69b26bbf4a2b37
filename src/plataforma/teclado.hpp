#pragma once

#include "comun/resultado.hpp"

// The desktop's global keys. The source reports key transitions of the whole desktop as it sees
// them (physical and synthetic alike); what they mean is decided above this seam.

// The keys the program looks at, by their meaning on the current layout: the left Control and left Alt
// keys (AltGr and the right-hand keys are `Otra`), Escape and the letter D.
enum class Tecla { CtrlIzquierdo, AltIzquierdo, Escape, D, Otra };

struct TransicionTecla {
    Tecla tecla = Tecla::Otra;
    bool abajo = false;      // a press (auto-repeat included) or a release
    bool inyectada = false;  // synthesised (XTest and the like) rather than typed
};

// Called on the source's thread, one call at a time.
class OyenteTeclado {
public:
    virtual ~OyenteTeclado() = default;
    virtual void al_tecla(const TransicionTecla& transicion) = 0;
    // Called every REVISION_MS or so while the source runs and `quiere_revision` says so, for checks
    // that do not wait for a key.
    virtual void al_revisar() = 0;
    // Whether `al_revisar` is wanted now; while it is not, the source sleeps until the next key.
    virtual bool quiere_revision() { return true; }
};

class FuenteTeclado {
public:
    static constexpr int REVISION_MS = 100;

    virtual ~FuenteTeclado() = default;
    // Runs the source on the calling thread until `detener`: it calls the listener for every key
    // transition. Returns at once with the system's text when the desktop cannot be watched.
    virtual Hecho ejecutar(OyenteTeclado& oyente) = 0;
    // Makes `ejecutar` return soon. Any thread.
    virtual void detener() = 0;

    // The following are called from inside the listener only (the source's thread).
    // Whether the key is down right now, by the desktop's own key state, not by the events seen.
    virtual bool esta_abajo(Tecla tecla) = 0;
    // While true, presses and releases of D made while Control and Alt are held stay away from the
    // focused program (a D that was already down when it turned true may still reach it on release).
    virtual void retener_d(bool retener) = 0;
};
