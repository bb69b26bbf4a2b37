#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The element that has the keyboard focus in the foreground program, as the accessibility layer
// describes it. Raw facts only; deciding whether it is a place to paste is done above.

enum class TipoCampo { Edicion, Documento, Combo, Terminal, Contrasena, Otro };

struct DatosCampo {
    // Names this element while it exists; another element (or the same field in another window)
    // has another identity.
    std::string identidad;
    TipoCampo tipo = TipoCampo::Otro;
    bool interfaz_texto = false;    // its text can be read
    bool interfaz_edicion = false;  // it offers text editing (even when it is read-only now)
    bool solo_lectura = false;      // the user cannot change its text now
    // The text, when asked for and readable (never for password fields): whole when the element
    // offers text editing, otherwise at most `limite_sin_edicion` characters from its start. An
    // empty text is a field read as empty.
    std::optional<std::string> texto;
    std::string rol{};  // the accessibility layer's own name of its role, for the log
};

class CampoEnfocado {
public:
    virtual ~CampoEnfocado() = default;

    // The focused element; nothing when it cannot be known (no accessibility bus, no focused
    // element, or the program did not answer within our own short time-out). Any thread may call;
    // the call never blocks for longer than that time-out.
    virtual std::optional<DatosCampo> consultar(bool leer_texto, std::size_t limite_sin_edicion) = 0;
};
