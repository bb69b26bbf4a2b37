#pragma once

#include "comun/resultado.hpp"
#include "plataforma/portapapeles.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace detalle {

// How long the holder of a selection may stay silent on one conversion (or between INCR pieces),
// and how long one whole read may take, however the holder keeps sending.
inline constexpr std::chrono::milliseconds PLAZO_CONVERSION{800};
inline constexpr std::chrono::milliseconds PLAZO_LECTURA_TOTAL{2000};
// A holder that lists more targets than this gets the rest named as left out.
inline constexpr std::size_t MAXIMO_OBJETIVOS = 64;

// One read of another program's selection: the conversions asked for, INCR pieces included, within
// TOPE_CONTENIDO_PORTAPAPELES and PLAZO_LECTURA_TOTAL. Each conversion goes to a window of its own,
// destroyed when the conversion ends or is given up, so that a holder still sending has nobody to send
// to. Runs on the clipboard's thread only: it is handed that connection's events and its clock.
class LecturaX11 {
public:
    using Reloj = std::chrono::steady_clock;
    // `todo`: every target's data (what guardar keeps); otherwise the UTF-8 text alone.
    LecturaX11(Display* d, Atom seleccion, bool todo);
    ~LecturaX11();
    LecturaX11(const LecturaX11&) = delete;
    LecturaX11& operator=(const LecturaX11&) = delete;

    // Takes the event when it belongs to this read.
    bool atender(const XEvent& e);
    // Gives up a conversion or the whole read whose time is over.
    void revisar(Reloj::time_point ahora);
    // When revisar must run next.
    Reloj::time_point plazo() const;
    bool terminada() const { return terminada_; }
    // Once ended: the content (the text as its one UTF8_STRING format when not `todo`), or why not.
    Resultado<ContenidoPortapapeles> resultado();

private:
    void convertir(Atom objetivo);
    void soltar_ventana();
    // The current conversion ended: with its data, or left out for the reason given.
    void terminar_objetivo(std::optional<std::string> datos, const std::string& por_que);
    void siguiente();
    void guardar_objetivos(const unsigned char* atomos, unsigned long n);
    std::string nombre(Atom a);
    std::size_t resto() const;

    Display* d_;
    Atom seleccion_, prop_, incr_, targets_, utf8_;
    bool todo_;
    Window ventana_ = None;
    Atom objetivo_ = None;
    std::deque<Atom> pendientes_;
    bool pidiendo_objetivos_ = false;
    bool por_partes_ = false;
    std::string datos_;
    Reloj::time_point plazo_conversion_, fin_;
    ContenidoPortapapeles contenido_;
    std::size_t total_ = 0;
    std::string error_;
    bool terminada_ = false;
};

}  // namespace detalle
