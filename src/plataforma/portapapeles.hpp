#pragma once

#include <cstdint>
#include <optional>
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
    // programs until something else is written. Cancels a pending restore.
    virtual Hecho escribir(const std::string& texto) = 0;

    // How many times other programs have taken a text we hold, so far; 0 where the system does not
    // let us see it.
    virtual std::uint64_t entregas() = 0;

    // After a synthetic paste: puts `guardado` back on the clipboard (and lets go of a selection
    // offered with escribir_seleccion) once the target has taken our text, more than `desde`
    // times, and stopped asking for it. Where the system lets us see that, it happens later on the
    // clipboard's own thread and this returns at once; elsewhere it waits `espera_ms` and restores.
    // Nothing goes back when another program has taken the clipboard meanwhile; nothing at all
    // when `guardado` is empty and no selection was offered.
    virtual void restaurar_tras_pegado(std::uint64_t desde, std::optional<std::string> guardado, int espera_ms) = 0;

    // A restore still pending: cancelled, and the text it would have put back (an empty optional
    // inside when it had none), so that a newer paste saves that text and not our own. Nothing when
    // no restore is pending.
    virtual std::optional<std::optional<std::string>> retomar_restauracion() = 0;

    // The text of the primary selection: what the user has selected, which the system keeps apart from
    // the clipboard (X11 has one; Windows has none, and there it always fails). Fails when there is none.
    virtual Resultado<std::string> leer_seleccion_primaria() = 0;
    // Offers the text as that selection too, for targets that paste from it (xterm's Shift+Insert),
    // until the restore after the paste. Fails where there is no such selection.
    virtual Hecho escribir_seleccion(const std::string& texto) = 0;
};
