// Where a dictated text and its recording end up when things around a dictation go wrong: requests that
// overlap, our own window in front, the next press right after a release, a per-user folder that stops
// taking writes. The whole program, driven from outside; outcomes read from the target window, the pages
// over AT-SPI, the log, the per-user folder and what the program writes on its standard error.
#include "e2e/accesible_e2e.hpp"
#include "e2e/programa_e2e.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool activa_de(int pid) {
    const Salida s = ejecutar({"xdotool", "getactivewindow", "getwindowpid"});
    return s.codigo == 0 && std::atoi(s.texto.c_str()) == pid;
}

std::size_t veces(const std::string& texto, const std::string& trozo) {
    std::size_t n = 0;
    for (auto p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + trozo.size())) ++n;
    return n;
}

}  // namespace

class Entrega : public ::testing::Test, public EscenaPrograma {
protected:
    int pid() const { return programa_->pid(); }
};

TEST_F(Entrega, UnDictadoQueVenceTrasOtroQueAciertaDejaSuGrabacion) {
    ARRANCAR_O_SALIR();
    // The first request is held past the program's time-out (60 s plus a second per second of audio).
    servicio_.guionizar(RUTA_DICTADO_PRUEBAS, {200, R"({"rawText":"tarde"})", "application/json", 70s});
    dictado_.responder("el segundo a tiempo");
    const std::size_t desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("esta primera grabación se queda esperando al servidor"));
    ASSERT_TRUE(servicio_.esperar_peticiones(RUTA_DICTADO_PRUEBAS, 1, 20s)) << bitacora().substr(desde);
    ASSERT_TRUE(dictar_sosteniendo("y esta segunda llega a tiempo"));
    EXPECT_TRUE(ventana_->esperar(
        "entrada", [](const std::string& t) { return t == "el segundo a tiempo"; }, 20s))
        << bitacora().substr(desde);
    ASSERT_TRUE(esperar_bitacora("[atajo] el dictado fallo: Tardo", desde, 90s)) << bitacora().substr(desde);

    std::string enviado;
    for (const PeticionRecibida& p : servicio_.recibidas())
        if (p.ruta == RUTA_DICTADO_PRUEBAS && p.partes.count("audio")) {
            enviado = p.partes.find("audio")->second;
            break;
        }
    const std::string guardado = leer_todo_archivo(archivo("dictado-pendiente.wav"));
    EXPECT_GT(guardado.size(), 44u);
    EXPECT_TRUE(guardado == enviado) << guardado.size() << " bytes guardados, " << enviado.size() << " enviados";
    EXPECT_FALSE(fs::exists(archivo("dictado-pendiente-1.wav")));
}

TEST_F(Entrega, ConLaVentanaPrincipalDelanteElTextoVaAlRescate) {
    ARRANCAR_O_SALIR();
    servicio_.guionizar(RUTA_DICTADO_PRUEBAS, {401, "{}", "application/json", 0ms});
    std::size_t desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("la sesión ha caducado"));
    ASSERT_TRUE(esperar_bitacora("[atajo] el dictado fallo: Caducado", desde)) << bitacora().substr(desde);
    ASSERT_TRUE(esperar_que(principal_visible, 10s)) << ventanas_visibles("Sibra");
    ASSERT_TRUE(esperar_que([&] { return activa_de(pid()); }, 10s)) << "la ventana principal no tomó el foco";

    dictado_.responder("no es para nuestra ventana");
    desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("otro dictado con la ventana principal delante"));
    EXPECT_TRUE(esperar_bitacora("[atajo] sin donde pegar (NoHayCaja, ventana propia); al portapapeles", desde))
        << bitacora().substr(desde);
    EXPECT_TRUE(esperar_que(rescate_visible, 5s)) << ventanas_visibles("Sibra");
    EXPECT_TRUE(esperar_que([] { return leer_portapapeles() == "no es para nuestra ventana"; }, 5s));
    ASSERT_TRUE(esperar_bitacora("[bandeja] refresco en", desde));
    for (const Elemento& e : elementos_de(pid())) {
        if (e.rol == "entry" || e.rol == "password text" || e.rol == "text") {
            EXPECT_EQ(e.texto, "") << e.rol << " " << e.id << " " << e.nombre;
        }
    }
    EXPECT_EQ(bitacora().find("[verifica]", desde), std::string::npos) << bitacora().substr(desde);
    EXPECT_EQ(ventana_->contenido("entrada"), "");
}

// Each press 50 ms after the release before it, while the results of earlier dictations come back. Forty
// rather than fifty: each takes close to four seconds here (fifty took 195 s in all).
TEST_F(Entrega, CuarentaDictadosSeguidosLleganTodosAlCampo) {
    constexpr int DICTADOS = 40;
    ARRANCAR_O_SALIR();
    dictado_.responder("uno");
    const fs::path wav = voz("una frase para cada dictado");
    ASSERT_FALSE(wav.empty());
    const std::size_t desde = largo_bitacora();
    std::size_t empezados = desde;
    for (int i = 0; i < DICTADOS; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(pulsar_teclas({"Control_L", "Alt_L"}));
        auto empezado = esperar_bitacora("-> Empezar(Sosteniendo)", empezados, 5s);
        ASSERT_TRUE(empezado) << bitacora().substr(empezados);
        empezados = *empezado;
        ASSERT_TRUE(reproducir_en_microfono(wav));
        ASSERT_TRUE(soltar_teclas({"Alt_L", "Control_L"}));
        std::this_thread::sleep_for(50ms);  // the user's pace, not a wait for the program
    }
    EXPECT_TRUE(ventana_->esperar(
        "entrada", [](const std::string& t) { return veces(t, "uno") == DICTADOS; }, 60s))
        << veces(ventana_->contenido("entrada"), "uno") << " textos en el campo";
    ASSERT_TRUE(esperar_que([&] { return veces(bitacora().substr(desde), "[verifica]") == DICTADOS; }, 20s))
        << bitacora().substr(desde);
    const std::string b = bitacora().substr(desde);
    EXPECT_EQ(veces(b, "al portapapeles"), 0u) << b;
    EXPECT_EQ(veces(b, "-> rescate"), 0u) << b;
    EXPECT_EQ(veces(ventana_->contenido("entrada"), "uno"), std::size_t(DICTADOS));
}

TEST_F(Entrega, EnUnaCarpetaDeSoloLecturaCadaEscrituraPerdidaSeAvisa) {
    OpcionesPrograma o;
    // Without overriding file permissions, as any user runs it; what it says on its standard error is read.
    o.lanzador = {"/bin/sh", "-c",
                  "exec 2>&1; exec /usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search -- \"$@\"", "sh"};
    ARRANCAR_O_SALIR(o);
    fs::permissions(carpeta_, fs::perms::owner_read | fs::perms::owner_exec);

    // The log still takes lines: the lost writes are reported there.
    dictado_.responder("primero sin carpeta");
    std::size_t desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("el primero sin poder escribir"));
    EXPECT_TRUE(esperar_bitacora("[atajo] no se pudo guardar la grabación pendiente (dictado-pendiente.wav): ", desde))
        << bitacora().substr(desde);
    EXPECT_TRUE(esperar_bitacora("[atajo] no se pudo guardar en el historial: ", desde)) << bitacora().substr(desde);
    EXPECT_TRUE(ventana_->esperar("entrada", [](const std::string& t) { return t == "primero sin carpeta"; }, 20s));

    // Nor does the log: they go to the standard error.
    fs::permissions(archivo("bitacora.log"), fs::perms::owner_read);
    dictado_.responder(" y segundo");
    // No log line tells when the recording starts: the floating window does.
    ASSERT_TRUE(esperar_que([] { return !isla_visible(); }, 10s));
    ASSERT_TRUE(pulsar_teclas({"Control_L", "Alt_L"}));
    EXPECT_TRUE(esperar_que(isla_visible, 5s));
    EXPECT_TRUE(reproducir_en_microfono(voz("el segundo sin poder escribir nada")));
    ASSERT_TRUE(soltar_teclas({"Alt_L", "Control_L"}));
    EXPECT_TRUE(
        programa_->esperar_linea("[atajo] no se pudo guardar la grabación pendiente (dictado-pendiente.wav): ", 20s));
    EXPECT_TRUE(programa_->esperar_linea("[atajo] no se pudo guardar en el historial: ", 20s));
    EXPECT_TRUE(ventana_->esperar(
        "entrada", [](const std::string& t) { return t == "primero sin carpeta y segundo"; }, 20s))
        << ventana_->contenido("entrada");
    fs::permissions(carpeta_, fs::perms::owner_all);
}
