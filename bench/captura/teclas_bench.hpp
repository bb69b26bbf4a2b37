#pragma once
// The real X11 key source for the timing programs, started and known to be running.

#include "motor/hook.hpp"
#include "plataforma/linux/teclado_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <optional>

struct TeclasEnMarcha {
    std::unique_ptr<FuenteTeclado> fuente;  // must outlive `eventos`
    Receptor<EventoAtajo> eventos;
};

// Starts the key source and returns once it delivers: an injected Esc comes back.
inline std::optional<TeclasEnMarcha> arrancar_teclas(Display* d) {
    auto fuente = crear_fuente_teclado_x11();
    auto receptor = iniciar_teclado(*fuente);
    if (!receptor) return std::nullopt;
    TeclasEnMarcha t{std::move(fuente), std::move(receptor.valor())};
    const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
    for (bool listo = false; !listo;) {
        XTestFakeKeyEvent(d, esc, True, 0);
        XTestFakeKeyEvent(d, esc, False, 0);
        XFlush(d);
        auto r = t.eventos.esperar(std::chrono::milliseconds(100));
        listo = r.mensaje && r.mensaje->tipo == EventoAtajo::Escape;
    }
    return t;
}
