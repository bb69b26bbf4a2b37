#include "datos/entorno_cuenta.hpp"

#include "datos/cuenta.hpp"
#include "datos/servicio.hpp"

void PruebaCuenta::SetUp() {
    ASSERT_TRUE(servicio_.arrancar());
    servicio_.anadir_usuario({correo_, contrasena_, "Ana", true});
    fijar_servicio({servicio_.url(), servicio_.clave_anonima(), "https://sitio.prueba/"});
    reiniciar();
    (void)partes_->credenciales->borrar("refresh_token");
}

void PruebaCuenta::TearDown() {
    if (sesion_) sesion_->cerrar_sesion();
    sesion_.reset();
    partes_.reset();
    servicio_.parar();
}

void PruebaCuenta::reiniciar() {
    sesion_.reset();
    partes_ = std::make_unique<PartesReales>();
    sesion_ = std::make_unique<Sesion>(partes_->entorno());
}

void PruebaCuenta::entrar() {
    auto r = comando::entrar(*sesion_, correo_, contrasena_);
    ASSERT_TRUE(r.ok()) << r.error();
}

std::optional<std::string> PruebaCuenta::refresco_guardado() {
    auto r = partes_->credenciales->leer("refresh_token");
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::nullopt;
}
