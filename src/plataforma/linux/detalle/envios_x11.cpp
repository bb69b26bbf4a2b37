#include "plataforma/linux/detalle/envios_x11.hpp"

#include <algorithm>

namespace detalle {

namespace {

constexpr auto PLAZO_ENVIO = std::chrono::seconds(5);

}  // namespace

EnviosIncr::EnviosIncr(Display* d) : d_(d), incr_(XInternAtom(d, "INCR", False)) {}

void EnviosIncr::empezar(Window destino, Atom propiedad, Atom tipo, std::shared_ptr<const std::string> datos) {
    // Listening before the size goes, or a quick requestor's delete would be missed.
    XSelectInput(d_, destino, PropertyChangeMask);
    long tamano = static_cast<long>(datos->size());
    XChangeProperty(d_, destino, propiedad, incr_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&tamano), 1);
    envios_.push_back({destino, propiedad, tipo, std::move(datos), 0, Reloj::now() + PLAZO_ENVIO});
}

bool EnviosIncr::seguir(Window destino, Atom propiedad) {
    auto it = std::find_if(envios_.begin(), envios_.end(),
                           [&](const Envio& e) { return e.destino == destino && e.propiedad == propiedad; });
    if (it == envios_.end()) return false;
    const std::size_t n = std::min(PIEZA_INCR, it->datos->size() - it->hecho);
    XChangeProperty(d_, destino, propiedad, it->tipo, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->datos->data() + it->hecho), static_cast<int>(n));
    if (n == 0) {
        envios_.erase(it);
        dejar_de_escuchar(destino);
        return true;
    }
    it->hecho += n;
    it->plazo = Reloj::now() + PLAZO_ENVIO;
    return true;
}

void EnviosIncr::caducar(Reloj::time_point ahora) {
    for (auto it = envios_.begin(); it != envios_.end();) {
        if (ahora < it->plazo) {
            ++it;
            continue;
        }
        const Window destino = it->destino;
        it = envios_.erase(it);
        dejar_de_escuchar(destino);
    }
}

EnviosIncr::Reloj::time_point EnviosIncr::plazo() const {
    Reloj::time_point p = Reloj::time_point::max();
    for (const auto& e : envios_) p = std::min(p, e.plazo);
    return p;
}

void EnviosIncr::dejar_de_escuchar(Window destino) {
    for (const auto& e : envios_)
        if (e.destino == destino) return;
    XSelectInput(d_, destino, NoEventMask);
}

}  // namespace detalle
