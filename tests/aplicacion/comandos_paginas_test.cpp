// The fourteen commands called by a page through the bridge, over the recording web host: their
// replies and each one's argument errors, as the page receives them.
#include "aplicacion/comandos_paginas.hpp"

#include "apoyo/escritorio/anfitrion_falso.hpp"
#include "datos/carpeta_prueba.hpp"
#include "plataforma/navegador.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace pruebas {
const marco::TablaRecursos& recursos_prueba();
}

namespace {

using nlohmann::json;

class NavegadorAnotado final : public Navegador {
public:
    std::optional<int> abrir(const std::string&) override {
        ++abiertas;
        return std::nullopt;
    }
    std::atomic<int> abiertas{0};
};

TEST(ComandosPaginas, UnaPaginaLlamaALosCatorceYCadaErrorDeArgumentoLeLlega) {
    CarpetaPrueba carpeta;
    NavegadorAnotado navegador;
    EntornoComandos entorno;
    entorno.navegador = &navegador;
    entorno.sitio_web = "https://sitio.prueba/";
    std::atomic<int> cuerpos{0};
    entorno.cuenta.cuenta = []() -> Resultado<json> { return json{{"correo", "a@b.c"}, {"hay_sesion", true}}; };
    entorno.cuenta.entrar = [&](const std::string& c, const std::string&) -> Resultado<json> {
        ++cuerpos;
        if (c.empty()) return fallo("no se pudo entrar");
        return json();
    };
    entorno.cuenta.crear_cuenta = [&](const std::string&, const std::string&, const std::string&) -> Resultado<json> {
        ++cuerpos;
        return json(false);
    };
    entorno.cuenta.entrar_google = []() -> Resultado<json> { return json(); };
    entorno.cuenta.cerrar_sesion = []() -> Resultado<json> { return json(); };

    pruebas::AnfitrionFalso anfitrion;
    marco::ConfiguracionApp configuracion;
    marco::Aplicacion app(anfitrion, configuracion, pruebas::recursos_prueba());
    app.registrar_comandos(manejador_comandos(entorno));
    marco::DefinicionVentana d;
    d.etiqueta = "main";
    d.pagina = "/index.html";
    ASSERT_TRUE(app.crear_ventana(d));
    pruebas::VentanaFalsa& pagina = *anfitrion.ventana("main");
    pagina.cargar();

    auto falta = [](const char* comando, const char* clave) { return error_argumento(comando, clave, "falta"); };
    auto texto = [](const char* comando, const char* clave) {
        return error_argumento(comando, clave, "debe ser un texto");
    };
    const std::string entero = error_argumento("historial_buscar", "limite", "debe ser un número entero");
    struct Caso {
        const char* comando;
        json args;
        json valor;         // the reply (when `error` is empty)
        std::string error;  // the rejection the page gets
    };
    const json basura = "no es un objeto";
    const std::vector<Caso> casos = {
        // The commands without arguments ignore whatever comes.
        {"cuenta", basura, {{"correo", "a@b.c"}, {"hay_sesion", true}}, ""},
        {"entrar_google", basura, nullptr, ""},
        {"cerrar_sesion", json(), nullptr, ""},
        {"diccionario_listar", basura, json::array(), ""},
        {"entrar", {{"correo", "a@b.c"}, {"contrasena", "x"}}, nullptr, ""},
        {"entrar", {{"correo", ""}, {"contrasena", "x"}}, nullptr, "no se pudo entrar"},
        {"entrar", {{"correo", "a@b.c"}}, nullptr, falta("entrar", "contrasena")},
        {"entrar", {{"correo", 1}, {"contrasena", "x"}}, nullptr, texto("entrar", "correo")},
        {"entrar", basura, nullptr, falta("entrar", "correo")},
        {"crear_cuenta", {{"nombre", "Ana"}, {"correo", "a@b.c"}, {"contrasena", "x"}}, false, ""},
        {"crear_cuenta", {{"correo", "a@b.c"}, {"contrasena", "x"}}, nullptr, falta("crear_cuenta", "nombre")},
        {"crear_cuenta",
         {{"nombre", "Ana"}, {"correo", "a@b.c"}, {"contrasena", nullptr}},
         nullptr,
         texto("crear_cuenta", "contrasena")},
        {"historial_buscar", {{"texto", ""}, {"limite", 300}}, json::array(), ""},
        {"historial_buscar", {{"texto", ""}, {"limite", 300.5}}, nullptr, entero},
        {"historial_buscar", {{"texto", ""}, {"limite", "300"}}, nullptr, entero},
        {"historial_buscar", {{"limite", 300}}, nullptr, falta("historial_buscar", "texto")},
        {"diccionario_anadir", {{"palabra", "Sibra"}}, true, ""},
        {"diccionario_anadir", {{"palabra", json::array({"Sibra"})}}, nullptr, texto("diccionario_anadir", "palabra")},
        {"diccionario_anadir", json::object(), nullptr, falta("diccionario_anadir", "palabra")},
        {"diccionario_borrar", {{"palabra", "Sibra"}}, nullptr, ""},
        {"diccionario_borrar", {{"palabra", 1}}, nullptr, texto("diccionario_borrar", "palabra")},
        {"diccionario_borrar", json::object(), nullptr, falta("diccionario_borrar", "palabra")},
        {"ajustes_guardar", {{"nuevas", {{"sonidos", false}}}}, nullptr, ""},
        {"ajustes_guardar", {{"nuevas", 7}}, nullptr, ""},  // any value: one that is not an object merges nothing
        {"ajustes_guardar", json::object(), nullptr, falta("ajustes_guardar", "nuevas")},
        {"abrir_web", {{"ruta", "https://sitio.prueba/privacidad/"}}, nullptr, ""},
        {"abrir_web", {{"ruta", "https://otro.sitio/"}}, nullptr, "solo páginas de sitio.prueba"},
        {"abrir_web", {{"ruta", false}}, nullptr, texto("abrir_web", "ruta")},
        {"abrir_web", json::object(), nullptr, falta("abrir_web", "ruta")},
        {"icono_programa", {{"ruta", ""}}, nullptr, ""},
        {"icono_programa", {{"ruta", 3}}, nullptr, texto("icono_programa", "ruta")},
        {"icono_programa", json::object(), nullptr, falta("icono_programa", "ruta")},
        {"Cuenta", json::object(), nullptr, "el comando Cuenta no existe"},
    };
    for (const auto& c : casos) {
        auto r = pagina.enviar(json{{"tipo", "invocar"}, {"comando", c.comando}, {"args", c.args}}.dump());
        ASSERT_TRUE(anfitrion.esperar([&] { return r->llegada; })) << c.comando;
        if (!c.error.empty()) {
            EXPECT_FALSE(r->bien) << c.comando << " " << c.args.dump();
            EXPECT_EQ(r->texto, c.error) << c.comando << " " << c.args.dump();
        } else {
            ASSERT_TRUE(r->bien) << c.comando << " " << c.args.dump() << ": " << r->texto;
            EXPECT_EQ(json::parse(r->texto), c.valor) << c.comando;
        }
    }
    // An argument error runs no body.
    EXPECT_EQ(cuerpos.load(), 3);
    EXPECT_EQ(navegador.abiertas.load(), 1);

    const std::pair<const char*, std::function<bool(const json&)>> leidos[] = {
        {"ajustes_leer", [](const json& v) { return v.value("sonidos", true) == false; }},  // saved, then read back
        {"estadisticas", [](const json& v) { return v.is_object(); }},
    };
    for (const auto& [comando, bien] : leidos) {
        auto r = pagina.enviar(json{{"tipo", "invocar"}, {"comando", comando}}.dump());
        ASSERT_TRUE(anfitrion.esperar([&] { return r->llegada; }));
        ASSERT_TRUE(r->bien) << r->texto;
        EXPECT_TRUE(bien(json::parse(r->texto))) << comando << r->texto;
    }
}

}  // namespace
