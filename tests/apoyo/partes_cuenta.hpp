#pragma once

#include "datos/sesion.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/http.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/proteccion.hpp"

#include <memory>

// The account's real parts of this platform, as the program builds them: whole-program tests sign in
// through them, so that the session lands where the program then finds it.
struct PartesCuenta {
    std::unique_ptr<FabricaHttp> http = crear_fabrica_http();
    std::unique_ptr<Credenciales> credenciales = crear_credenciales();
    std::unique_ptr<Proteccion> proteccion = crear_proteccion(*credenciales);
    std::unique_ptr<Cripto> cripto = crear_cripto();
    std::unique_ptr<RedLocal> red = crear_red_local();
    std::unique_ptr<Navegador> navegador = crear_navegador();
    EntornoCuenta entorno() { return {*http, *credenciales, *proteccion, *cripto, *navegador, *red}; }
};
