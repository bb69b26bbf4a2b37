#include "marco/recursos.hpp"

#include "marco/configuracion.hpp"

#include <gtest/gtest.h>


namespace pruebas {
const marco::TablaRecursos& recursos_prueba();
}

namespace {

TEST(TablaRecursos, ServirSigueLaReglaDeReserva) {
    const auto& tabla = pruebas::recursos_prueba();
    struct Caso {
        const char* pedida;
        const char* servida;
    } casos[] = {
        {"/isla.html", "/isla.html"},
        {"/isla", "/isla.html"},  // + ".html"
        {"/", "/index.html"},     // nothing else fits: the main page
        {"/no/existe.png", "/index.html"},
        {"/assets/event-prueba00.js", "/assets/event-prueba00.js"},
    };
    for (const auto& c : casos) {
        auto r = tabla.servir(c.pedida);
        ASSERT_TRUE(r) << c.pedida;
        EXPECT_EQ(r->ruta, c.servida) << c.pedida;
    }
    auto pagina = tabla.servir("/isla.html");
    EXPECT_EQ(pagina->tipo, "text/html; charset=utf-8");
    EXPECT_NE(pagina->bytes.find("<!doctype html>"), std::string::npos);  // decompressed
    EXPECT_EQ(tabla.servir("/assets/event-prueba00.js")->tipo, "text/javascript; charset=utf-8");
}

TEST(TablaRecursos, CarpetaConIndexSeSirvePorSuIndex) {
    static const std::uint8_t vacio[] = {0x3b};  // an empty Brotli stream
    static const std::uint8_t danado[] = {0xff, 0x00, 0x12};
    const marco::EntradaRecurso entradas[] = {{"/docs/index.html", {vacio, 1}}, {"/roto.html", {danado, 3}}};
    marco::TablaRecursos tabla(entradas);
    auto r = tabla.servir("/docs");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ruta, "/docs/index.html");
    EXPECT_EQ(r->bytes, "");
    EXPECT_FALSE(tabla.servir("/roto.html"));  // damaged bytes are not served
    EXPECT_FALSE(tabla.servir("/otra"));       // no "/index.html" to fall back on
}

TEST(TablaRecursos, TiposPorExtension) {
    EXPECT_EQ(marco::tipo_mime("/fonts/space_grotesk_bold.ttf"), "font/ttf");
    EXPECT_EQ(marco::tipo_mime("/a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(marco::tipo_mime("/sin_extension"), "application/octet-stream");
}

// The program's own table, when it is built from the pages' build: exactly the eleven entries.
TEST(TablaRecursos, LaDelProgramaTieneLasOnceEntradas) {
    const auto& tabla = marco::recursos_app();
    if (tabla.contiene("/prueba.html")) GTEST_SKIP() << "las páginas aún no están construidas";
    auto rutas = tabla.rutas();
    EXPECT_EQ(rutas.size(), 11u);
    for (const char* fija : {"/index.html", "/isla.html", "/correccion.html", "/rescate.html",
                             "/fonts/space_grotesk_bold.ttf", "/fonts/jetbrains_mono_regular.ttf"})
        EXPECT_TRUE(tabla.contiene(fija)) << fija;
    for (const char* base : {"main", "isla", "correccion", "rescate", "event"}) {
        const std::string prefijo = std::string("/assets/") + base + "-";
        int n = 0;
        for (const auto& r : rutas)
            n += r.rfind(prefijo, 0) == 0 && r.size() == prefijo.size() + 8 + 3 && r.substr(r.size() - 3) == ".js";
        EXPECT_EQ(n, 1) << base;
    }
}

TEST(Configuracion, IdentidadVentanaYPermisos) {
    const auto& c = marco::configuracion_app();
    EXPECT_EQ(c.nombre_producto, "Sibra");
    EXPECT_EQ(c.version, "1.0.5");
    EXPECT_EQ(c.identificador, "app.telmora.escritorio");
    ASSERT_EQ(c.ventanas.size(), 1u);
    const auto& m = c.ventanas[0];
    EXPECT_EQ(m.etiqueta, "main");
    EXPECT_EQ(m.pagina, "/index.html");
    EXPECT_EQ(m.ancho, 980);
    EXPECT_EQ(m.alto, 700);
    EXPECT_EQ(m.ancho_minimo, 760);
    EXPECT_EQ(m.alto_minimo, 540);
    EXPECT_FALSE(m.visible);
    EXPECT_FALSE(m.decorada);
    EXPECT_TRUE(m.redimensionable);
    EXPECT_TRUE(m.enfocable);
    EXPECT_EQ(c.lado_icono, 32);
    EXPECT_EQ(c.icono_rgba.size(), 4096u);
    for (const char* v : {"main", "isla", "correccion", "rescate"}) {
        EXPECT_TRUE(c.permite(v, "eventos")) << v;
        for (const char* op : {"arrastrar", "minimizar", "maximizar", "ocultar"})
            EXPECT_TRUE(c.permite(v, std::string("ventana:") + op)) << v << op;
    }
    EXPECT_TRUE(c.permite("main", "autoarranque:activar"));
    EXPECT_FALSE(c.permite("isla", "autoarranque:activar"));
    EXPECT_FALSE(c.permite("rescate", "autoarranque:desactivar"));
    for (const char* v : {"main", "isla"}) {
        EXPECT_FALSE(c.permite(v, "dialogo:mensaje"));
        EXPECT_FALSE(c.permite(v, "actualizador:instalar"));
    }
    EXPECT_FALSE(c.permite("otra", "eventos"));
}

}  // namespace
