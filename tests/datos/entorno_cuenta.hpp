#pragma once

#include "apoyo/navegador/navegador_falso.hpp"
#include "apoyo/servicio/servicio_pruebas.hpp"
#include "datos/carpeta_prueba.hpp"
#include "datos/sesion.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/http.hpp"
#include "plataforma/proteccion.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The real Linux parts the account uses, with the fake browser in place of the user's one.
struct PartesReales {
    std::unique_ptr<FabricaHttp> http = crear_fabrica_http();
    std::unique_ptr<Credenciales> credenciales = crear_credenciales();
    std::unique_ptr<Proteccion> proteccion = crear_proteccion(*credenciales);
    std::unique_ptr<Cripto> cripto = crear_cripto();
    std::unique_ptr<RedLocal> red = crear_red_local();
    NavegadorFalso navegador;

    EntornoCuenta entorno() { return {*http, *credenciales, *proteccion, *cripto, navegador, *red}; }
};

inline const char* const RUTA_PASSWORD = "/auth/v1/token?grant_type=password";
inline const char* const RUTA_REFRESCO = "/auth/v1/token?grant_type=refresh_token";
inline const char* const RUTA_PKCE = "/auth/v1/token?grant_type=pkce";

// A private per-user folder, a running test back end the program points at, a clean keyring entry,
// and the session over real parts.
class PruebaCuenta : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh session over fresh parts, as after a restart of the program.
    void reiniciar();
    // Signs in as the account made in SetUp.
    void entrar();
    std::optional<std::string> refresco_guardado();

    CarpetaPrueba carpeta_;
    ServicioPruebas servicio_;
    std::unique_ptr<PartesReales> partes_;
    std::unique_ptr<Sesion> sesion_;
    const std::string correo_ = "ana@prueba.test";
    const std::string contrasena_ = " secreto con blancos ";
};
