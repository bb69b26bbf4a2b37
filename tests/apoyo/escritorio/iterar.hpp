#pragma once

#include "plataforma/escritorio.hpp"

#include <chrono>
#include <functional>

namespace pruebas {

// UI thread: runs the host's loop until `condicion` holds or `ms` passed; whether it holds. It looks
// every 10 ms, so a deadline is seen even when nothing else happens. A salir() from elsewhere while
// it waits does not end the wait.
inline bool iterar_hasta(AnfitrionWeb& anfitrion, const std::function<bool()>& condicion, int ms) {
    if (condicion()) return true;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool cumplida = false;
    bool terminado = false;
    std::function<void()> mirar = [&] {
        if (condicion()) cumplida = true;
        if (cumplida || std::chrono::steady_clock::now() >= limite) {
            terminado = true;
            anfitrion.salir();
            return;
        }
        anfitrion.publicar_tras(10, mirar);
    };
    anfitrion.publicar_tras(10, mirar);
    while (!terminado) anfitrion.correr();
    return cumplida;
}

// UI thread: runs the host's loop for `ms` milliseconds.
inline void iterar_durante(AnfitrionWeb& anfitrion, int ms) {
    (void)iterar_hasta(anfitrion, [] { return false; }, ms);
}

}  // namespace pruebas
