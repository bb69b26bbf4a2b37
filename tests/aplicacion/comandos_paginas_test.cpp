// The fourteen commands called by a real page through the real bridge.
#include "aplicacion/comandos_paginas.hpp"

#include "apoyo/escritorio/escritorio_prueba.hpp"
#include "datos/carpeta_prueba.hpp"
#include "plataforma/navegador.hpp"

#include <gtest/gtest.h>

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

TEST(ComandosPaginas, UnaPaginaLlamaALosCatorce) {
    REQUIERE_ESCRITORIO(anfitrion);
    CarpetaPrueba carpeta;
    NavegadorAnotado navegador;
    EntornoComandos entorno;
    entorno.navegador = &navegador;
    entorno.sitio_web = "https://sitio.prueba/";
    entorno.cuenta.cuenta = []() -> Resultado<json> { return json{{"correo", "a@b.c"}, {"hay_sesion", true}}; };
    entorno.cuenta.entrar = [](const std::string& c, const std::string&) -> Resultado<json> {
        if (c.empty()) return fallo("no se pudo entrar");
        return json();
    };
    entorno.cuenta.crear_cuenta = [](const std::string&, const std::string&, const std::string&) -> Resultado<json> {
        return json(false);
    };
    entorno.cuenta.entrar_google = []() -> Resultado<json> { return json(); };
    entorno.cuenta.cerrar_sesion = []() -> Resultado<json> { return json(); };

    auto configuracion = pruebas::configuracion_prueba();
    marco::Aplicacion app(*anfitrion, configuracion, pruebas::recursos_prueba());
    pruebas::Informes informes;
    app.registrar_comandos(informes.manejador(manejador_comandos(entorno)));
    ASSERT_TRUE(app.crear_ventana(pruebas::ventana_prueba("prueba", "escenario=lote")));
    ASSERT_TRUE(informes.esperar_listos(*anfitrion, 1));

    struct Caso {
        const char* comando;
        json args;
        json valor;          // expected success value (discarded when `error` is set)
        const char* error;   // expected rejection text, or null
    };
    const std::vector<Caso> casos = {
        {"cuenta", json::object(), {{"correo", "a@b.c"}, {"hay_sesion", true}}, nullptr},
        {"entrar", {{"correo", "a@b.c"}, {"contrasena", "x"}}, nullptr, nullptr},
        {"entrar", {{"correo", ""}, {"contrasena", "x"}}, nullptr, "no se pudo entrar"},
        {"entrar", {{"correo", "a@b.c"}}, nullptr, "argumento contrasena del comando entrar: falta"},
        {"crear_cuenta", {{"nombre", "Ana"}, {"correo", "a@b.c"}, {"contrasena", "x"}}, false, nullptr},
        {"entrar_google", json::object(), nullptr, nullptr},
        {"cerrar_sesion", json::object(), nullptr, nullptr},
        {"diccionario_anadir", {{"palabra", "Sibra"}}, true, nullptr},
        {"diccionario_listar", json::object(), json::array({"Sibra"}), nullptr},
        {"diccionario_borrar", {{"palabra", "Sibra"}}, nullptr, nullptr},
        {"diccionario_borrar", {{"palabra", 1}}, nullptr, "argumento palabra del comando diccionario_borrar: debe ser un texto"},
        {"historial_buscar", {{"texto", ""}, {"limite", 300}}, json::array(), nullptr},
        {"historial_buscar", {{"texto", ""}, {"limite", 300.5}}, nullptr,
         "argumento limite del comando historial_buscar: debe ser un número entero"},
        {"ajustes_guardar", {{"nuevas", {{"sonidos", false}}}}, nullptr, nullptr},
        {"abrir_web", {{"ruta", "https://sitio.prueba/privacidad/"}}, nullptr, nullptr},
        {"abrir_web", {{"ruta", "https://otro.sitio/"}}, nullptr, "solo páginas de sitio.prueba"},
        {"icono_programa", {{"ruta", ""}}, nullptr, nullptr},
        {"Cuenta", json::object(), nullptr, "el comando Cuenta no existe"},
    };
    json lote = json::array();
    for (const auto& c : casos) lote.push_back({{"comando", c.comando}, {"args", c.args}});
    lote.push_back({{"comando", "ajustes_leer"}, {"args", json::object()}});
    lote.push_back({{"comando", "estadisticas"}, {"args", json::object()}});
    app.emitir("prueba://lote", lote);
    ASSERT_TRUE(informes.esperar(*anfitrion, [](auto& t) { return !t.empty(); }));
    const json respuestas = informes.todos()[0]["respuestas"];
    ASSERT_EQ(respuestas.size(), casos.size() + 2);
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto& c = casos[i];
        if (c.error) EXPECT_EQ(respuestas[i]["error"], c.error) << c.comando << respuestas[i].dump();
        else EXPECT_EQ(respuestas[i]["valor"], c.valor) << c.comando << respuestas[i].dump();
    }
    EXPECT_EQ(respuestas[casos.size()]["valor"]["sonidos"], false);  // saved, then read back
    EXPECT_TRUE(respuestas[casos.size() + 1]["valor"].is_object()) << respuestas[casos.size() + 1].dump();
    EXPECT_EQ(navegador.abiertas.load(), 1);
}

}  // namespace
