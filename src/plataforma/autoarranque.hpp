#pragma once

#include "comun/resultado.hpp"

#include <filesystem>
#include <memory>

// Start with the system: the program's executable, with no arguments, started when the user logs in.
// Any thread.
class Autoarranque {
public:
    virtual ~Autoarranque() = default;
    virtual Resultado<bool> activo() = 0;
    virtual Hecho activar() = 0;
    virtual Hecho desactivar() = 0;
};
