// The account's commands through the pages' dispatcher, over the real session and the test back end.
#include "datos/comandos.hpp"

#include "datos/entorno_cuenta.hpp"

#include <gtest/gtest.h>

namespace {

Resultado<std::string> llamar(const EntornoComandos& e, const std::string& comando, const json& args) {
    Resultado<std::string> r = fallo("sin respuesta");
    EXPECT_TRUE(despachar_comando(e, comando, args, [&](Resultado<std::string> x) { r = std::move(x); }));
    return r;
}

TEST_F(PruebaCuenta, LosComandosDeLaCuentaPasanPorElDespachador) {
    EntornoComandos e;
    e.cuenta = cuerpos_cuenta(*sesion_);
    auto mala = llamar(e, "entrar", {{"correo", correo_}, {"contrasena", "mala"}});
    EXPECT_FALSE(mala.ok());
    EXPECT_FALSE(mala.error().empty());
    auto buena = llamar(e, "entrar", {{"correo", correo_}, {"contrasena", contrasena_}});
    ASSERT_TRUE(buena.ok()) << buena.error();
    EXPECT_EQ(buena.valor(), "null");
    auto resumen = llamar(e, "cuenta", json::object());
    ASSERT_TRUE(resumen.ok()) << resumen.error();
    auto valor = json::parse(resumen.valor());
    EXPECT_EQ(valor["hay_sesion"], true) << resumen.valor();
    EXPECT_EQ(valor["correo"], correo_);
    auto salida = llamar(e, "cerrar_sesion", json::object());
    ASSERT_TRUE(salida.ok());
    EXPECT_EQ(salida.valor(), "null");
    EXPECT_FALSE(refresco_guardado());
}

}  // namespace
