#pragma once

#include "comun/resultado.hpp"

#include <memory>
#include <optional>
#include <string>

class Credenciales;

// Protects a small secret at rest for the current user. Any thread.
class Proteccion {
public:
    virtual ~Proteccion() = default;
    virtual Resultado<std::string> proteger(const std::string& claro) = 0;
    // nullopt for anything that was not protected by `proteger` for this user.
    virtual std::optional<std::string> desproteger(const std::string& protegido) = 0;
};
