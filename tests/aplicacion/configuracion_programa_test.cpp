#include "aplicacion/cableado.hpp"
#include "datos/servicio.hpp"

#include <gtest/gtest.h>

// The site and the update settings have one source, the back-end values in force: the configuration the
// program runs with, and so the pages and the updater, take them from there.
TEST(ConfiguracionPrograma, ElSitioYLaActualizacionSalenDeLosValoresDelServicio) {
    fijar_servicio({"http://127.0.0.1:9", "clave", "http://127.0.0.1:9/otro/", "Q0xBVkU="});
    const auto c = configuracion_programa();
    EXPECT_EQ(c.sitio_web, "http://127.0.0.1:9/otro/");
    EXPECT_EQ(c.url_actualizacion, "http://127.0.0.1:9/otro/descargas/latest.json");
    EXPECT_EQ(c.clave_actualizacion, "Q0xBVkU=");
    EXPECT_EQ(c.nombre_producto, "Sibra");

    fijar_servicio({URL_SERVICIO, CLAVE_ANONIMA, SITIO_WEB});
    const auto compilada = configuracion_programa();
    EXPECT_EQ(compilada.url_actualizacion, std::string(SITIO_WEB) + "descargas/latest.json");
    EXPECT_EQ(compilada.clave_actualizacion.size(), 152u);
}
