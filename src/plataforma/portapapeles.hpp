#pragma once

#include <cstdint>
#include <string>

#include "comun/resultado.hpp"

// The system clipboard, Unicode text only. Every member may be called from any thread; each call is
// complete when it returns and none needs the UI thread.
class Portapapeles {
public:
    virtual ~Portapapeles() = default;

    // The clipboard's text. Fails when nobody holds a text or the holder does not answer in time.
    virtual Resultado<std::string> leer() = 0;

    // Replaces the whole clipboard content with the text. The program keeps serving it to other
    // programs until something else is written.
    virtual Hecho escribir(const std::string& texto) = 0;

    // How many times other programs have taken the text we hold, so far; 0 where the system does
    // not let us see it.
    virtual std::uint64_t entregas() = 0;

    // Where the system lets us see it, waits until another program has taken our text more than
    // `desde` times (and a short grace after), `maximo_ms` at the most in all; elsewhere it waits
    // `minimo_ms`. Used between a synthetic paste and putting the displaced text back, so that the
    // target never receives the old text.
    virtual void esperar_entrega(std::uint64_t desde, int minimo_ms, int maximo_ms) = 0;

    // The text of the primary selection: what the user has selected, which the system keeps apart from
    // the clipboard (X11 has one; Windows has none, and there it always fails). Fails when there is none.
    virtual Resultado<std::string> leer_seleccion_primaria() = 0;
};
