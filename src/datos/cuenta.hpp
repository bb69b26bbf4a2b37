#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "datos/sesion.hpp"

#include <string>

// The account summary of the pages.
struct Cuenta {
    std::string correo;
    bool hay_sesion = false;
    bool sin_red = false;
};

json cuenta_a_json(const Cuenta& c);

// Adds advice to three messages of the authentication service; others come back unchanged.
std::string traducir_error_cuenta(const std::string& mensaje);

// Sign-up: true when signed in at once, false when the e-mail still has to be confirmed.
Resultado<bool> alta_de_cuenta(Sesion& sesion, const std::string& nombre, const std::string& correo,
                               const std::string& contrasena, const std::string& clave);
Hecho entrar_con_contrasena(Sesion& sesion, const std::string& correo, const std::string& contrasena,
                            const std::string& clave);
Resultado<Cuenta> resumen_de_cuenta(Sesion& sesion, const std::string& clave);

// Bodies of the page commands, with the reply the page gets. They block the calling thread while they
// wait for the service (up to 30 s; `cuenta` up to 40 s).
namespace comando {
Resultado<json> crear_cuenta(Sesion& sesion, const std::string& nombre, const std::string& correo,
                             const std::string& contrasena);
Resultado<json> entrar(Sesion& sesion, const std::string& correo, const std::string& contrasena);
Resultado<json> cuenta(Sesion& sesion);
Resultado<json> cerrar_sesion(Sesion& sesion);
}  // namespace comando
