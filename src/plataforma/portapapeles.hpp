#pragma once

#include "comun/resultado.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whatever the clipboard held, every format of it, as saved before a paste so that it can go back
// afterwards. Opaque to the portable code, which only asks whether it is empty and logs `omitidos`.
struct ContenidoPortapapeles {
    struct Formato {
        // The system's own name of the format: the X11 target atom's name; on Windows the registered
        // format's name, or the decimal number of a standard format.
        std::string nombre;
        std::string datos;
    };
    std::vector<Formato> formatos;
    // For the log: each format that was not kept and why ("image/bmp: pasa del tope").
    std::vector<std::string> omitidos;

    // Nothing to put back: the clipboard was empty or nothing of it could be kept.
    bool vacio() const { return formatos.empty(); }
};

// How much one saved content may hold in all; formats past it are left out (and named in `omitidos`).
inline constexpr std::size_t TOPE_CONTENIDO_PORTAPAPELES = 16u << 20;

// What a text is, for how the clipboard holds it and the marks it puts on it.
enum class ClaseTexto {
    // A text the user asked to have on the clipboard (the rescue card's, the tray's): it stays as their
    // own copy, clipboard history included, after the program is gone.
    Copia,
    // A dictation being pasted.
    Corriente,
    // Dictated into a password field: clipboard managers and histories are asked to leave it alone.
    Secreto,
};

// The system clipboard. Every member may be called from any thread; each call is complete when it
// returns and none needs the UI thread. None throws.
class Portapapeles {
public:
    virtual ~Portapapeles() = default;

    // The clipboard's text. Fails when nobody holds a text or the holder does not answer in time.
    virtual Resultado<std::string> leer() = 0;

    // Every format the clipboard holds, read within TOPE_CONTENIDO_PORTAPAPELES in all and within a
    // time limit (formats past either are named in `omitidos`). An empty content when nothing is on
    // the clipboard. Fails only when the clipboard cannot be reached at all.
    virtual Resultado<ContenidoPortapapeles> guardar() = 0;

    // A counter that moves whenever the clipboard's content changes, our own writes and restores
    // included; a content saved at one value is still what the clipboard holds while the value stays.
    virtual std::uint64_t cambios() = 0;

    // Replaces the whole clipboard content with the text. The program keeps serving it to other
    // programs until something else is written. Cancels a pending restore (a selection offered with
    // escribir_seleccion is still let go at that restore's time).
    virtual Hecho escribir(const std::string& texto, ClaseTexto clase) = 0;
    // A copy for the user. (Implementations bring it into view with `using Portapapeles::escribir;`.)
    Hecho escribir(const std::string& texto) { return escribir(texto, ClaseTexto::Copia); }

    // Puts a saved content back on the clipboard now, all of its formats; an empty content empties
    // the clipboard. Cancels a pending restore as escribir does.
    virtual Hecho reponer(const ContenidoPortapapeles& contenido) = 0;

    // How many times other programs have taken a text we hold, so far; 0 where the system does not
    // let us see it.
    virtual std::uint64_t entregas() = 0;

    // After a synthetic paste: puts `guardado` back on the clipboard (and lets go of a selection
    // offered with escribir_seleccion) once the target has taken our text, more than `desde` times,
    // and stopped asking for it; never before `espera_ms`, and at the latest a few seconds after the
    // call. It happens later, on the clipboard's own thread: this returns at once. Nothing goes back
    // when another program has written to the clipboard meanwhile; nothing at all when `guardado` is
    // empty and no selection was offered.
    virtual void restaurar_tras_pegado(std::uint64_t desde, ContenidoPortapapeles guardado, int espera_ms) = 0;

    // A restore still pending, cancelled, with the content it would have put back (empty when the
    // clipboard had held nothing), so that a newer paste restores that and not our own text. Nothing
    // when no restore is pending, or when another program has written to the clipboard since our
    // paste: then that program's copy is what the clipboard holds and what a newer paste must save.
    virtual std::optional<ContenidoPortapapeles> retomar_restauracion() = 0;

    // Whether the system keeps what the user has selected apart from the clipboard (X11's PRIMARY):
    // then the selection is read from there; elsewhere it is copied out with Ctrl+C.
    virtual bool hay_seleccion_aparte() const = 0;

    // The text of the primary selection: what the user has selected, which the system keeps apart from
    // the clipboard (X11 has one; Windows has none, and there it always fails). Fails when there is none.
    virtual Resultado<std::string> leer_seleccion_primaria() = 0;
    // Offers the text as that selection too, for targets that paste from it (xterm's Shift+Insert),
    // until the restore after the paste falls due, even when a later write cancelled that restore.
    // Fails where there is no such selection.
    virtual Hecho escribir_seleccion(const std::string& texto) = 0;
};
