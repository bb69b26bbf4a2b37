#pragma once

#include "comun/resultado.hpp"

#include <memory>
#include <optional>
#include <string>

// The user's credential store, entries named "Sibra/" + key. Every call may come from any thread.
class Credenciales {
public:
    virtual ~Credenciales() = default;
    // nullopt: no entry. A failure: the store itself could not be reached (its text).
    virtual Resultado<std::optional<std::string>> leer(const std::string& clave) = 0;
    // Creates or replaces the entry.
    virtual Hecho guardar(const std::string& clave, const std::string& valor) = 0;
    // A missing entry is a failure too.
    virtual Hecho borrar(const std::string& clave) = 0;
};
