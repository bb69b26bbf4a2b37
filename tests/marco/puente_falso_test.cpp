// The page bridge over the recording web host: pages played by the test, no web engine.
#include "apoyo/escritorio/anfitrion_falso.hpp"
#include "marco/aplicacion.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace pruebas {
const marco::TablaRecursos& recursos_prueba();
}

namespace {

using nlohmann::json;
using pruebas::AnfitrionFalso;
using pruebas::Contestacion;
using pruebas::VentanaFalsa;

marco::ConfiguracionApp configuracion_prueba() {
    marco::ConfiguracionApp c;
    c.nombre_producto = "Sibra";
    c.version = "1.0.5";
    c.identificador = "app.telmora.escritorio";
    c.sitio_web = "https://sitio.prueba/";
    c.permisos.push_back(
        {{"con-a", "con-b"},
         {"predeterminado", "ventana:arrastrar", "ventana:minimizar", "ventana:maximizar", "ventana:ocultar"}});
    c.permisos.push_back({{"sin"}, {"predeterminado"}});
    return c;
}

std::string invocar(const std::string& comando, const json& args = json::object()) {
    return json{{"tipo", "invocar"}, {"comando", comando}, {"args", args}}.dump();
}
std::string emitir(const std::string& evento, const json& payload, const char* destino = nullptr) {
    json m = {{"tipo", "emitir"}, {"evento", evento}, {"payload", payload}};
    if (destino) m["destino"] = destino;
    return m.dump();
}
// Arrays nested `niveles` deep, as a JSON text.
std::string anidado(std::size_t niveles) { return std::string(niveles, '[') + std::string(niveles, ']'); }
std::string operar(const std::string& operacion) { return json{{"tipo", "ventana"}, {"operacion", operacion}}.dump(); }

// The payloads of the events a page took, in order.
std::vector<json> cargas(const VentanaFalsa& v, const std::string& evento = "") {
    std::vector<json> r;
    for (const auto& m : v.entregados()) {
        json e = json::parse(m);
        EXPECT_EQ(e["tipo"], "evento");
        if (evento.empty() || e["evento"] == evento) r.push_back(e["payload"]);
    }
    return r;
}

class PuenteFalso : public ::testing::Test {
protected:
    PuenteFalso() : configuracion(configuracion_prueba()), app(anfitrion, configuracion, pruebas::recursos_prueba()) {}

    // A window whose page has loaded.
    VentanaFalsa& abrir(const std::string& etiqueta) {
        marco::DefinicionVentana d;
        d.etiqueta = etiqueta;
        d.pagina = "/prueba.html";
        d.visible = true;
        auto v = app.crear_ventana(d);
        EXPECT_TRUE(v) << (v ? "" : v.error());
        VentanaFalsa* falsa = anfitrion.ventana(etiqueta);
        falsa->cargar();
        anfitrion.correr_pendientes();
        return *falsa;
    }
    // Runs the host until the page has its answer.
    Contestacion contestar(const std::shared_ptr<Contestacion>& c) {
        EXPECT_TRUE(anfitrion.esperar([&] { return c->llegada; }));
        return *c;
    }

    AnfitrionFalso anfitrion;
    marco::ConfiguracionApp configuracion;
    marco::Aplicacion app;
};

TEST_F(PuenteFalso, UnComandoLentoNoDetieneOtro) {
    std::promise<void> soltar;
    std::shared_future<void> soltado = soltar.get_future().share();
    app.registrar_comandos([&](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
        if (l.comando == "lento") {
            soltado.wait();
            r->exito("\"lento\"");
        } else if (l.comando == "rapido") {
            r->exito(l.argumentos.dump());
        } else {
            return false;
        }
        return true;
    });
    VentanaFalsa& v = abrir("con-a");
    auto lento = v.enviar(invocar("lento"));
    auto rapido = v.enviar(invocar("rapido", {{"n", 1}}));
    EXPECT_EQ(contestar(rapido).texto, "{\"n\":1}");
    EXPECT_FALSE(lento->llegada);
    // The window is served meanwhile too.
    EXPECT_TRUE(contestar(v.enviar(operar("minimizar"))).bien);
    soltar.set_value();
    EXPECT_EQ(contestar(lento).texto, "\"lento\"");
}

TEST_F(PuenteFalso, RespuestasYErroresDeLosComandos) {
    app.registrar_comandos([](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
        if (l.comando == "falla") r->error("falló \"a\" propósito");
        else if (l.comando == "lanza") throw std::runtime_error("roto");
        else if (l.comando == "calla") return true;  // dropped unanswered
        else if (l.comando == "grande") r->exito("\"" + std::string(marco::TOPE_RESPUESTA_COMANDO, 'a') + "\"");
        else if (l.comando == "quien") r->exito(json(l.ventana).dump());
        else return false;
        return true;
    });
    VentanaFalsa& v = abrir("con-a");
    struct Caso {
        std::string mensaje;
        bool bien;
        std::string texto;
    };
    const std::vector<Caso> casos = {
        {invocar("quien"), true, "\"con-a\""},
        {invocar("falla"), false, "falló \"a\" propósito"},
        {invocar("lanza"), false, "el comando terminó de forma anormal: roto"},
        {invocar("calla"), false, "el comando terminó sin respuesta"},
        {invocar("grande"), false, marco::RESPUESTA_DEMASIADO_GRANDE},
        {invocar("no_existe"), false, marco::error_comando_desconocido("no_existe")},
        {"{\"tipo\":\"invocar\",\"comando\":3}", false, "mensaje no válido"},
        {"no es json", false, "mensaje no válido"},
        {"[1,2]", false, "mensaje no válido"},
        {"{\"tipo\":\"otro\"}", false, "mensaje no válido"},
        {"{\"tipo\":\"emitir\",\"evento\":\"\"}", false, "mensaje no válido"},
        {"{\"tipo\":\"emitir\",\"evento\":\"a\",\"destino\":1}", false, "mensaje no válido"},
        {emitir("prueba://x", 1, "nadie"), false, marco::error_ventana_desconocida("nadie")},
        {emitir("prueba://x", std::string(marco::TOPE_CARGA_EVENTO, 'a')), false,
         "la carga del evento es demasiado grande"},
        // Nesting and size past what the bounded reader takes are malformed messages, not a crash.
        {R"({"tipo":"invocar","comando":"quien","args":)" + anidado(100) + "}", true, "\"con-a\""},
        {R"({"tipo":"invocar","comando":"quien","args":)" + anidado(100000) + "}", false, "mensaje no válido"},
        {R"({"tipo":"emitir","evento":"prueba://x","payload":)" + anidado(100000) + "}", false, "mensaje no válido"},
        {anidado(100000), false, "mensaje no válido"},
        {invocar("quien", json{{"r", std::string(marco::TOPE_MENSAJE_PAGINA, 'a')}}), false, "mensaje no válido"},
    };
    for (const auto& c : casos) {
        const Contestacion r = contestar(v.enviar(c.mensaje));
        EXPECT_EQ(r.bien, c.bien) << c.mensaje.substr(0, 80);
        EXPECT_EQ(r.texto, c.texto) << c.mensaje.substr(0, 80);
    }
}

TEST_F(PuenteFalso, UnaPaginaAjenaNoLlegaAlPuente) {
    std::atomic<int> llamadas{0};
    app.registrar_comandos([&](const marco::LlamadaComando&, std::shared_ptr<marco::RespuestaComando> r) {
        ++llamadas;
        r->exito("null");
        return true;
    });
    VentanaFalsa& v = abrir("con-a");
    for (const char* origen : {"https://sitio.prueba/", "sibra://appx/prueba.html", "sibra://app"}) {
        const Contestacion r = contestar(v.enviar(invocar("eco"), origen));
        EXPECT_FALSE(r.bien) << origen;
        EXPECT_EQ(r.texto, "origen no permitido") << origen;
    }
    EXPECT_EQ(llamadas.load(), 0);
}

TEST_F(PuenteFalso, CargasHostilesLleganIntactasComoDatos) {
    const std::string hostil =
        "\" ') </script><script>alert(1)</script> \u2028 \u2029 ñ \\\" \\u0000 ${x} `y` <img src=x onerror=z>";
    std::vector<std::string> oidos;
    app.escuchar("prueba://hostil", [&](const std::string& p) { oidos.push_back(p); });
    json argumentos;
    app.registrar_comandos([&](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
        argumentos = l.argumentos;
        r->exito(json(hostil).dump());
        return true;
    });
    VentanaFalsa& a = abrir("con-a");
    VentanaFalsa& b = abrir("con-b");

    // Page to back end and to every page, the sender's included.
    const json carga = {{"texto", hostil}, {"z", {{"b", nullptr}, {"a", 1}}}};
    EXPECT_TRUE(contestar(a.enviar(emitir("prueba://hostil", carga))).bien);
    anfitrion.correr_pendientes();
    ASSERT_EQ(oidos.size(), 1u);
    EXPECT_EQ(json::parse(oidos[0]), carga);
    EXPECT_EQ(cargas(a), std::vector<json>{carga});
    EXPECT_EQ(cargas(b), std::vector<json>{carga});

    // Command arguments and replies.
    const Contestacion r = contestar(a.enviar(invocar("eco", {{"x", hostil}})));
    EXPECT_EQ(argumentos, json({{"x", hostil}}));
    EXPECT_EQ(json::parse(r.texto), hostil);

    // Back end to the pages; invalid UTF-8 arrives replaced, the delivery goes on.
    // clang-format off
    app.emitir("prueba://desde-atras", {{"texto", hostil}, {"malo", std::string("a\xff" "b")}});
    // clang-format on
    anfitrion.correr_pendientes();
    const auto llegadas = cargas(b, "prueba://desde-atras");
    ASSERT_EQ(llegadas.size(), 1u);
    EXPECT_EQ(llegadas[0]["texto"], hostil);
    // clang-format off
    EXPECT_EQ(llegadas[0]["malo"], "a\xEF\xBF\xBD" "b");
    // clang-format on
}

TEST_F(PuenteFalso, LosEventosAnterioresALaPaginaLleganEnOrden) {
    marco::DefinicionVentana d;
    d.etiqueta = "con-a";
    d.pagina = "/prueba.html";
    ASSERT_TRUE(app.crear_ventana(d));
    VentanaFalsa& v = *anfitrion.ventana("con-a");
    for (int i = 1; i <= 3; ++i) app.emitir("prueba://n", i);
    anfitrion.avanzar(1000);
    EXPECT_TRUE(v.entregados().empty());

    // Loaded, but its script has not defined the receiver yet: the first event comes back and is
    // tried again until the page takes it.
    v.cargar(false);
    app.emitir("prueba://n", 4);
    anfitrion.avanzar(200);
    EXPECT_TRUE(v.entregados().empty());
    v.poner_receptor(true);
    anfitrion.avanzar(50);
    EXPECT_EQ(cargas(v), (std::vector<json>{1, 2, 3, 4}));

    // A page that took events and then turns several back keeps their order.
    v.poner_receptor(false);
    for (int i = 5; i <= 7; ++i) app.emitir("prueba://n", i);
    anfitrion.avanzar(500);
    EXPECT_EQ(cargas(v).size(), 4u);
    v.poner_receptor(true);
    anfitrion.avanzar(50);
    EXPECT_EQ(cargas(v), (std::vector<json>{1, 2, 3, 4, 5, 6, 7}));

    // A page that loads again holds what comes until it is back.
    v.empezar_carga();
    app.emitir("prueba://n", 8);
    app.emitir("prueba://n", 9);
    anfitrion.avanzar(1000);
    EXPECT_EQ(cargas(v).size(), 7u);
    v.cargar();
    anfitrion.avanzar(100);
    EXPECT_EQ(cargas(v), (std::vector<json>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PuenteFalso, UnEventoConDestinoLlegaSoloAEsaVentanaYAlBackEnd) {
    std::vector<std::string> oidos;
    app.escuchar("sibra://estado", [&](const std::string& p) { oidos.push_back(p); });
    VentanaFalsa& emisor = abrir("con-a");
    VentanaFalsa& otra = abrir("con-b");
    VentanaFalsa& isla = abrir("sin");
    const json estado = {{"estado", "escuchando"}, {"modo", "sosteniendo"}};
    EXPECT_TRUE(contestar(emisor.enviar(emitir("sibra://estado", estado, "sin"))).bien);
    anfitrion.correr_pendientes();
    EXPECT_EQ(cargas(isla), std::vector<json>{estado});
    EXPECT_TRUE(cargas(emisor).empty());
    EXPECT_TRUE(cargas(otra).empty());
    EXPECT_EQ(oidos, std::vector<std::string>{estado.dump()});
}

TEST_F(PuenteFalso, UnEventoDemasiadoGrandeDelBackEndNoSale) {
    std::atomic<int> oidos{0};
    app.escuchar("prueba://grande", [&](const std::string&) { ++oidos; });
    VentanaFalsa& v = abrir("con-a");
    // The payload's JSON text is two quotes longer than the string: the first fits, the second does not.
    app.emitir("prueba://grande", std::string(marco::TOPE_CARGA_EVENTO - 2, 'a'));
    app.emitir("prueba://grande", std::string(marco::TOPE_CARGA_EVENTO - 1, 'a'));
    app.emitir("prueba://chico", 1);
    anfitrion.correr_pendientes();
    EXPECT_EQ(oidos.load(), 1);
    EXPECT_EQ(cargas(v, "prueba://grande").size(), 1u);
    EXPECT_EQ(cargas(v, "prueba://chico"), std::vector<json>{1});
}

TEST_F(PuenteFalso, OperacionesDeVentanaSegunSusPermisos) {
    VentanaFalsa& con = abrir("con-a");
    VentanaFalsa& sin = abrir("sin");
    const std::vector<std::pair<std::string, std::string>> operaciones = {
        {"arrastrar", "arrastrar"}, {"minimizar", "minimizar"}, {"maximizar", "maximizar"}, {"ocultar", "ocultar"}};
    std::vector<std::string> esperadas;
    for (const auto& [operacion, registro] : operaciones) {
        const Contestacion si = contestar(con.enviar(operar(operacion)));
        EXPECT_TRUE(si.bien) << operacion << si.texto;
        EXPECT_EQ(si.texto, "null");
        esperadas.push_back(registro);
        const Contestacion no = contestar(sin.enviar(operar(operacion)));
        EXPECT_FALSE(no.bien);
        EXPECT_EQ(no.texto, "la ventana sin no tiene permiso para " + operacion);
    }
    for (auto* v : {&con, &sin}) {
        const Contestacion r = contestar(v->enviar(operar("volar")));
        EXPECT_EQ(r.texto, "operación de ventana desconocida: volar");
    }
    EXPECT_EQ(con.operaciones(), esperadas);
    EXPECT_TRUE(sin.operaciones().empty());
    EXPECT_TRUE(sin.visible());
    EXPECT_FALSE(con.visible());

    // Every page of ours reads the application's information, the site among it.
    const Contestacion info = contestar(sin.enviar("{\"tipo\":\"aplicacion\"}"));
    EXPECT_EQ(json::parse(info.texto), (json{{"identificador", "app.telmora.escritorio"},
                                             {"nombre", "Sibra"},
                                             {"sitio_web", "https://sitio.prueba/"},
                                             {"version", "1.0.5"}}));
}

TEST_F(PuenteFalso, NavegacionYCierre) {
    VentanaFalsa& v = abrir("con-a");
    EXPECT_TRUE(v.navegar("sibra://app/isla.html", false));
    EXPECT_FALSE(v.navegar("sibra://app/isla.html", true));  // never a new window
    EXPECT_FALSE(v.navegar("https://sitio.prueba/privacidad/", false));
    EXPECT_FALSE(v.navegar("http://127.0.0.1:1/", false));
    std::vector<std::string> cerradas;
    v.pedir_cierre();  // by default it hides
    EXPECT_FALSE(v.visible());
    app.al_pedir_cierre([&](marco::Ventana& w) { cerradas.push_back(w.etiqueta()); });
    v.pedir_cierre();
    EXPECT_EQ(cerradas, std::vector<std::string>{"con-a"});
}

}  // namespace
