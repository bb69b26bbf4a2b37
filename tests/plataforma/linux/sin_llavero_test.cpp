#include "datos/carpeta_prueba.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/fabrica.hpp"

#include <gtest/gtest.h>

namespace {

// No Secret Service on the bus: a clear message, and nothing written anywhere instead.
TEST(SinLlavero, ElAlmacenFallaConUnMensajeClaro) {
    CarpetaPrueba carpeta;
    fijar_variable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (carpeta.raiz() / "no-hay-bus").string());
    quitar_variable("DISPLAY");  // or libsecret would start a bus of its own through X11
    auto c = crear_credenciales();
    auto g = c->guardar("prueba_sin_llavero", "secreto-que-no-debe-quedar");
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error().rfind("no se pudo usar el almacén de contraseñas del sistema", 0), 0u) << g.error();
    EXPECT_FALSE(c->leer("prueba_sin_llavero").ok());
    EXPECT_FALSE(c->borrar("prueba_sin_llavero").ok());
    for (const auto& e : std::filesystem::recursive_directory_iterator(carpeta.raiz()))
        EXPECT_EQ(leer_todo(e.path()).find("secreto-que-no-debe-quedar"), std::string::npos);
}

}  // namespace
