// The whole program against what a hostile or unlucky desktop hands it: a settings file that is a folder or
// far too large, a history locked by another program, a back end that answers with megabytes of error, a
// session the service refuses. Each outcome is read from outside: the pages over AT-SPI, the log, the
// history file, the target window.
#include "datos/historial.hpp"
#include "e2e/accesible_e2e.hpp"
#include "e2e/programa_e2e.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* RUTA_REFRESCO = "/auth/v1/token?grant_type=refresh_token";

std::vector<std::string> lineas(const std::string& texto) {
    std::vector<std::string> salida;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) salida.push_back(l);
    return salida;
}

std::vector<std::string> textos_del_historial() {
    std::vector<std::string> textos;
    auto base = abrir_historial();
    if (!base.ok()) return textos;
    auto filas = ultimos_dictados(base.valor(), 10);
    if (filas.ok())
        for (const auto& f : filas.valor()) textos.push_back(f.texto);
    return textos;
}

}  // namespace

class Fallos : public ::testing::Test, public EscenaPrograma {
protected:
    int pid() const { return programa_->pid(); }
    std::string arbol() const { return describir(elementos_de(programa_->pid())); }

    // The main window brought up by a second launch; its settings view opened from the sidebar. The page
    // got the defaults from `ajustes_leer`: its language is "auto", which is English here.
    void abrir_ajustes() {
        ASSERT_EQ(ejecutar({SIBRA_PROGRAMA}).codigo, 0);
        const auto ajustes = esperar_elemento(pid(), rol_y_nombre("push button", "Settings"), 20s);
        ASSERT_TRUE(ajustes) << arbol();
        ASSERT_TRUE(pulsar(*ajustes));
        EXPECT_TRUE(esperar_elemento(pid(), [](const Elemento& e) {
            return e.texto == "Sibra size" && e.en("cuerpo");
        })) << arbol();
    }

    void dictar(const std::string& frase) {
        const auto ventana = buscar_ventanas({"--name", std::string("^") + TITULO + "$"});
        ASSERT_FALSE(ventana.empty());
        ASSERT_EQ(ejecutar({"xdotool", "windowactivate", "--sync", ventana[0]}).codigo, 0);
        ASSERT_TRUE(dictar_sosteniendo(frase));
    }
};

TEST_F(Fallos, UnaCarpetaEnLugarDeLosAjustesNoImpideArrancarNiVerLosAjustes) {
    OpcionesPrograma o;
    o.antes_de_arrancar = [](const fs::path& carpeta) {
        fs::remove(carpeta / "preferencias.json");
        fs::create_directories(carpeta / "preferencias.json" / "dentro");
    };
    ARRANCAR_O_SALIR(o);
    abrir_ajustes();
    EXPECT_TRUE(fs::is_directory(archivo("preferencias.json")));
}

TEST_F(Fallos, UnosAjustesDeCienMegasSeLeenComoLosDeFabrica) {
    OpcionesPrograma o;
    o.antes_de_arrancar = [](const fs::path& carpeta) {
        // Valid JSON, so only its size makes it malformed: the page stays in English.
        std::ofstream f(carpeta / "preferencias.json", std::ios::binary | std::ios::trunc);
        f << R"({"idioma":"es","relleno":")" << std::string(100u * 1024u * 1024u, 'a') << "\"}";
    };
    ARRANCAR_O_SALIR(o);
    abrir_ajustes();
}

TEST_F(Fallos, UnDictadoTrasSoltarseElBloqueoDeLaBaseQuedaEnElHistorial) {
    sqlite3* otro = nullptr;
    OpcionesPrograma o;
    o.antes_de_arrancar = [&](const fs::path&) {
        // Another program holds the whole database from before the start until well after the busy time-out.
        ASSERT_TRUE(abrir_historial().ok());
        ASSERT_EQ(sqlite3_open(archivo("historial.sqlite").c_str(), &otro), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(otro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    ARRANCAR_O_SALIR(o);
    ASSERT_TRUE(esperar_bitacora("[atajo] sin historial local: no se pudo abrir la base", 0, 30s)) << bitacora();
    ASSERT_EQ(sqlite3_exec(otro, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(otro);

    dictado_.responder("guardado tras el bloqueo");
    const std::size_t desde = largo_bitacora();
    dictar("guardado tras el bloqueo");
    ASSERT_TRUE(esperar_bitacora("[bandeja] refresco en", desde)) << bitacora().substr(desde);
    EXPECT_EQ(ventana_->contenido("entrada"), "guardado tras el bloqueo");
    EXPECT_TRUE(esperar_bitacora("[atajo] historial local abierto", desde, 1s)) << bitacora().substr(desde);
    EXPECT_EQ(textos_del_historial(), std::vector<std::string>{"guardado tras el bloqueo"});
}

TEST_F(Fallos, UnHistorialDanadoSeGuardaAparteYElDictadoVaAUnoNuevo) {
    const std::string basura(4096, 'z');
    OpcionesPrograma o;
    o.antes_de_arrancar = [&](const fs::path& carpeta) {
        std::ofstream(carpeta / "historial.sqlite", std::ios::binary | std::ios::trunc) << basura;
    };
    ARRANCAR_O_SALIR(o);
    dictado_.responder("en el historial nuevo");
    const std::size_t desde = largo_bitacora();
    dictar("en el historial nuevo");
    ASSERT_TRUE(esperar_bitacora("[bandeja] refresco en", desde)) << bitacora().substr(desde);
    EXPECT_EQ(ventana_->contenido("entrada"), "en el historial nuevo");
    EXPECT_EQ(textos_del_historial(), std::vector<std::string>{"en el historial nuevo"});
    EXPECT_EQ(bitacora().find("sin historial local"), std::string::npos) << bitacora();
    EXPECT_NE(bitacora().find("[historial] la base historial.sqlite estaba dañada"), std::string::npos) << bitacora();
    std::vector<fs::path> aparte;
    for (const auto& e : fs::directory_iterator(carpeta_))
        if (e.path().filename().u8string().rfind(u8"historial-dañado-", 0) == 0) aparte.push_back(e.path());
    ASSERT_EQ(aparte.size(), 1u);
    std::ifstream f(aparte[0], std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) == basura);
}

TEST_F(Fallos, UnErrorDeQuinceMegasDejaUnaLineaCortaYLaBitacoraAnterior) {
    // An earlier log of 400 KB: one 15 MB line would push it past the size rule, which would then cut it.
    std::string anterior = "2025-01-01 10:00:00.000 [arranque] primera línea de antes\n";
    while (anterior.size() < 400u * 1024u)
        anterior += "2025-01-01 10:00:01.000 [atajo] relleno de una bitácora anterior\n";
    OpcionesPrograma o;
    o.antes_de_arrancar = [&](const fs::path& carpeta) {
        std::ofstream(carpeta / "bitacora.log", std::ios::binary | std::ios::trunc) << anterior;
    };
    ARRANCAR_O_SALIR(o);

    servicio_.guionizar(RUTA_DICTADO_PRUEBAS, {500, std::string(15u * 1024u * 1024u, 'x'), "text/plain"});
    std::size_t desde = largo_bitacora();
    dictar("un error enorme");
    ASSERT_TRUE(esperar_bitacora("[atajo] el dictado fallo: Otro(\"respuesta 500: xxx", desde, 30s))
        << bitacora().substr(desde, 2000);
    // One more line, so that a trim would have run before it.
    desde = largo_bitacora();
    ASSERT_TRUE(tocar_combinacion());
    ASSERT_TRUE(esperar_bitacora("[atajo]", desde));
    // User pacing: the next press must come after the double-tap window, or it makes the tap hands-free.
    std::this_thread::sleep_for(700ms);

    // Over the 16 MiB cap the reply is too large, not "no internet".
    servicio_.guionizar(RUTA_DICTADO_PRUEBAS, {500, std::string(17u * 1024u * 1024u, 'y'), "text/plain"});
    desde = largo_bitacora();
    dictar("otro error mayor");
    EXPECT_TRUE(
        esperar_bitacora("el dictado fallo: Otro(\"la respuesta del servidor es demasiado grande\")", desde, 30s))
        << bitacora().substr(desde, 2000);

    const std::string b = bitacora();
    EXPECT_EQ(b.substr(0, anterior.size()), anterior) << "la bitácora anterior se recortó";
    for (const auto& l : lineas(b.substr(anterior.size()))) EXPECT_LT(l.size(), 1024u) << l.substr(0, 200);
}

TEST_F(Fallos, TrasUnRefrescoRechazadoLaPuertaSaleSinRecargar) {
    // Every access token it issues is within the 60-second margin, so each use refreshes.
    servicio_.fijar_vida_tokens(30);
    OpcionesPrograma o;
    o.ajustes = R"({"idioma": "es"})";
    ARRANCAR_O_SALIR(o);
    ASSERT_EQ(ejecutar({SIBRA_PROGRAMA}).codigo, 0);
    ASSERT_TRUE(esperar_elemento(
        pid(), [](const Elemento& e) { return e.id == "pie-correo" && e.texto == CORREO; }, 20s))
        << arbol();

    // The next refresh, made by a dictation in the background, is refused for good.
    servicio_.guionizar(RUTA_REFRESCO, {400, R"({"error_description":"Invalid Refresh Token: Already Used"})"}, -1);
    const std::size_t desde = largo_bitacora();
    dictar("sin sesión ya");
    ASSERT_TRUE(esperar_bitacora("[atajo] el dictado fallo: SinToken", desde, 30s)) << bitacora().substr(desde);

    // The gate shows in the window as it is, and the footer no longer names the account.
    EXPECT_TRUE(esperar_elemento(pid(), rol_y_nombre("entry", "Correo"))) << arbol();
    EXPECT_TRUE(esperar_que(
        [&] {
            for (const Elemento& e : elementos_de(pid()))
                if (e.id == "pie-correo" && e.texto == CORREO) return false;
            return true;
        },
        5s))
        << arbol();
}
