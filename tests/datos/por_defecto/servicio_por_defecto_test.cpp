// Linked with the back-end values compiled as a build with the default options compiles them: such a
// build (a release) ignores every override in the environment and takes no test requests.
#include "datos/servicio.hpp"

#include "datos/carpeta_prueba.hpp"

#include <gtest/gtest.h>

TEST(ServicioPorDefecto, NoLeeElEntornoNiAbreElControlDePruebas) {
    const char* const variables[] = {"SIBRA_URL_SERVICIO", "SIBRA_CLAVE_ANONIMA", "SIBRA_SITIO_WEB",
                                     "SIBRA_CLAVE_ACTUALIZACION", "SIBRA_CONTROL_PRUEBAS"};
    for (const char* v : variables) fijar_variable(v, "http://127.0.0.1:1/falso/");

    const Servicio s = servicio();
    EXPECT_EQ(s.url, URL_SERVICIO);
    EXPECT_EQ(s.clave_anonima, CLAVE_ANONIMA);
    EXPECT_EQ(s.sitio_web, SITIO_WEB);
    EXPECT_EQ(s.clave_actualizacion, CLAVE_ACTUALIZACION);
    EXPECT_EQ(std::string(URL_SERVICIO).rfind("https://", 0), 0u);
    EXPECT_EQ(std::string(SITIO_WEB).rfind("https://", 0), 0u);
    EXPECT_FALSE(control_de_pruebas());

    for (const char* v : variables) quitar_variable(v);
}
