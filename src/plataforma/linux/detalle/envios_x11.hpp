#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace detalle {

// Data larger than this goes to a requestor in INCR pieces of this size.
inline constexpr std::size_t PIEZA_INCR = 256 * 1024;

// Data going to requestors in INCR pieces: the size first, then a piece each time the requestor
// deletes the property, and an empty piece at the end. A requestor that takes no piece for a while is
// dropped. Runs on the clipboard's thread only.
class EnviosIncr {
public:
    using Reloj = std::chrono::steady_clock;
    explicit EnviosIncr(Display* d);

    void empezar(Window destino, Atom propiedad, Atom tipo, std::shared_ptr<const std::string> datos);
    // A property deleted somewhere: the next piece when it was one of ours. True when it was.
    bool seguir(Window destino, Atom propiedad);
    void caducar(Reloj::time_point ahora);
    // When caducar must run next; Reloj::time_point::max() when nothing is being sent.
    Reloj::time_point plazo() const;

private:
    struct Envio {
        Window destino;
        Atom propiedad, tipo;
        std::shared_ptr<const std::string> datos;
        std::size_t hecho = 0;
        Reloj::time_point plazo;
    };
    void dejar_de_escuchar(Window destino);

    Display* d_;
    Atom incr_;
    std::vector<Envio> envios_;
};

}  // namespace detalle
