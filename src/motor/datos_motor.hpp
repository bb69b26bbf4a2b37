#pragma once

#include "motor/puertos.hpp"

#include <memory>

// The engine's per-user data over the real modules: its own connection to historial.sqlite and the
// settings file, read again at every question so that a change in the settings view applies at once.
class DatosMotor final : public PuertoDatos {
public:
    std::unique_ptr<PuertoHistorial> abrir_historial() override;
    // Sounds play unless `sonidos` is false.
    bool sonidos_activos() override;
    // The watcher runs only when `proponer_palabras` is true.
    bool proponer_palabras() override;
};
