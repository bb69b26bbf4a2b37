// The page bridge with real WebKitGTK windows and the test pages: what only the real host can show
// (scripts never run from data, a real page load, navigation, real window operations). The bridge's
// own rules are tested over the recording host in puente_falso_test.cpp.
#include "apoyo/escritorio/escritorio_prueba.hpp"
#include "plataforma/navegador.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

namespace {

using nlohmann::json;

class NavegadorAnotado final : public Navegador {
public:
    std::optional<int> abrir(const std::string& direccion) override {
        std::lock_guard<std::mutex> c(candado);
        abiertas.push_back(direccion);
        return std::nullopt;
    }
    std::vector<std::string> lista() {
        std::lock_guard<std::mutex> c(candado);
        return abiertas;
    }
    std::mutex candado;
    std::vector<std::string> abiertas;
};

class Puente : public ::testing::Test {
protected:
    void SetUp() override {
        anfitrion = pruebas::anfitrion_real();
        if (!anfitrion) GTEST_SKIP() << "sin pantalla: ejecutar en scripts/sesion-pruebas";
        configuracion = pruebas::configuracion_prueba();
        app = std::make_unique<marco::Aplicacion>(*anfitrion, configuracion, pruebas::recursos_prueba(), &navegador);
    }
    void TearDown() override { app.reset(); }

    marco::Ventana* abrir(const std::string& etiqueta, const std::string& consulta) {
        auto v = app->crear_ventana(pruebas::ventana_prueba(etiqueta, consulta));
        EXPECT_TRUE(v) << (v ? "" : v.error());
        return v ? v.valor() : nullptr;
    }

    AnfitrionWeb* anfitrion = nullptr;
    marco::ConfiguracionApp configuracion;
    NavegadorAnotado navegador;
    pruebas::Informes informes;
    std::unique_ptr<marco::Aplicacion> app;
};

TEST_F(Puente, CargasHostilesLleganIntactasYNuncaSeEjecutan) {
    const std::string hostil =
        "\" ') </script><script>window.__ejecutado=true</script> \u2028 \u2029 ñ "
        "<img src=x onerror=\"window.__ejecutado=true\"> '); window.__ejecutado = true; // ${window.__ejecutado=true}";
    std::mutex candado;
    std::vector<std::string> oidos;
    app->escuchar("prueba://desde-pagina", [&](const std::string& p) {
        std::lock_guard<std::mutex> c(candado);
        oidos.push_back(p);
    });
    app->registrar_comandos(informes.manejador());
    abrir("prueba", "escenario=hostil");
    ASSERT_TRUE(informes.esperar_listos(*anfitrion, 1));
    json devolver = {{"z", hostil}, {"a", {{"y", 1}, {"b", nullptr}}}};
    // Invalid UTF-8 from the back end reaches the page as U+FFFD, never breaks the delivery.
    // clang-format off
    app->emitir("prueba://hostil", {{"texto", hostil}, {"malo", std::string("a\xff" "b")}, {"devolver", devolver}});
    // clang-format on
    ASSERT_TRUE(informes.esperar(*anfitrion, [](auto& t) { return !t.empty(); }));
    const json i = informes.todos()[0];
    EXPECT_EQ(i["payload"]["texto"], hostil);
    // clang-format off
    EXPECT_EQ(i["payload"]["malo"], "a\xEF\xBF\xBD" "b");
    // clang-format on
    EXPECT_EQ(i["ejecutado"], false);
    std::lock_guard<std::mutex> c(candado);
    ASSERT_EQ(oidos.size(), 1u);
    // The listener gets compact JSON with the members in key order.
    EXPECT_EQ(oidos[0], devolver.dump());
    EXPECT_EQ(oidos[0].substr(0, 6), "{\"a\":{");
}

TEST_F(Puente, LosEventosAnterioresALaCargaEsperanALaPagina) {
    app->registrar_comandos(informes.manejador());
    abrir("prueba", "escenario=temprano");
    app->emitir("prueba://temprano", 1);
    app->emitir("prueba://temprano", 2);
    ASSERT_TRUE(informes.esperar(*anfitrion, [](auto& t) { return t.size() >= 2; }));
    auto t = informes.todos();
    EXPECT_EQ(t[0]["payload"], 1);
    EXPECT_EQ(t[1]["payload"], 2);
}

TEST_F(Puente, NoSeSaleDelOrigenPropioYElSitioVaAlNavegador) {
    httplib::Server servidor;
    std::atomic<int> visitas{0};
    servidor.Get(".*", [&](const httplib::Request&, httplib::Response& r) {
        ++visitas;
        r.set_content("<script>window.webkit.messageHandlers.sibra.postMessage('{}')</script>", "text/html");
    });
    int puerto = servidor.bind_to_any_port("127.0.0.1");
    std::thread hilo([&] { servidor.listen_after_bind(); });
    app->registrar_comandos(informes.manejador());
    const std::string destino = "http://127.0.0.1:" + std::to_string(puerto) + "/";
    abrir("prueba", "escenario=navegar&destino=" + destino + "&sitio=https://sitio.prueba/");
    bool llego = informes.esperar(*anfitrion, [](auto& t) { return !t.empty(); });
    servidor.stop();
    hilo.join();
    ASSERT_TRUE(llego);
    const json i = informes.todos()[0];
    EXPECT_EQ(i["href"].get<std::string>().rfind("sibra://app/prueba.html", 0), 0u) << i.dump();
    EXPECT_EQ(visitas.load(), 0);
    auto abiertas = navegador.lista();
    std::sort(abiertas.begin(), abiertas.end());
    EXPECT_EQ(abiertas, (std::vector<std::string>{"https://sitio.prueba/enlace/", "https://sitio.prueba/privacidad/"}));
}

// Window operations by permission; every page reads the application's information, the site among it.
TEST_F(Puente, OperacionesDeVentanaSegunSusPermisos) {
    app->registrar_comandos(informes.manejador());
    marco::Ventana* con = abrir("prueba-a", "escenario=ventana&yo=con");
    marco::Ventana* sin = abrir("prueba", "escenario=ventana&yo=sin");
    ASSERT_TRUE(con && sin);
    ASSERT_TRUE(informes.esperar(*anfitrion, [](auto& t) { return t.size() >= 2; }));
    for (const auto& i : informes.todos()) {
        const json& ops = i["operaciones"];
        EXPECT_EQ(ops["volar"]["error"], "operación de ventana desconocida: volar");
        for (const char* op : {"minimizar", "maximizar", "arrastrar", "ocultar"}) {
            if (i["yo"] == "con") EXPECT_TRUE(ops[op].contains("valor")) << op << ops.dump();
            else EXPECT_EQ(ops[op]["error"], std::string("la ventana prueba no tiene permiso para ") + op);
        }
        EXPECT_EQ(i["aplicacion"]["valor"], (json{{"identificador", "app.telmora.escritorio"},
                                                  {"nombre", "Sibra"},
                                                  {"sitio_web", "https://sitio.prueba/"},
                                                  {"version", "1.0.5"}}))
            << i.dump();
    }
    EXPECT_FALSE(con->visible());
    EXPECT_TRUE(sin->visible());
}

}  // namespace
