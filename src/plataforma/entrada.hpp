#pragma once

#include <span>

// Synthetic key strokes sent to whatever program has the keyboard focus.

// Control and Alt are either key; ControlIzquierdo and AltIzquierdo the left one.
enum class TeclaSintetica { Control, Mayusculas, V, Insertar, Alt, ControlIzquierdo, AltIzquierdo, C };

struct PulsacionSintetica {
    TeclaSintetica tecla;
    bool soltar;  // false: press, true: release
    bool operator==(const PulsacionSintetica&) const = default;
};

class EntradaSintetica {
public:
    virtual ~EntradaSintetica() = default;

    // Injects the events in order, in one go, and returns how many of them went in. Called from the
    // engine thread only.
    virtual int enviar(std::span<const PulsacionSintetica> teclas) = 0;

    // Whether left Ctrl or left Alt is down now as the system sees it, which may be before the key
    // thread has reported the press. Engine thread only.
    virtual bool combinacion_abajo() = 0;
};
