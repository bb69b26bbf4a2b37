#include "plataforma/linux/teclado_x11.hpp"

#include "datos/bitacora.hpp"
#include "motor/hook.hpp"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool, ...) would break its headers.
#include "plataforma/linux/x11_prueba.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using E = EventoAtajo;

// Drops the first release of left Alt, as a screen lock or a switch of virtual terminal would.
class PierdeUnaSoltura final : public OyenteTeclado {
public:
    explicit PierdeUnaSoltura(OyenteTeclado& destino) : destino_(destino) {}
    void al_tecla(const TransicionTecla& t) override {
        if (perder && t.tecla == Tecla::AltIzquierdo && !t.abajo) {
            perder = false;
            return;
        }
        destino_.al_tecla(t);
    }
    void al_revisar() override { destino_.al_revisar(); }
    bool quiere_revision() override { return destino_.quiere_revision(); }
    std::atomic<bool> perder{false};

private:
    OyenteTeclado& destino_;
};

class TecladoX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs scripts/sesion-pruebas";
        ASSERT_TRUE(iny.ok());
        fuente = crear_fuente_teclado_x11();
        Canal<EventoAtajo> canal = crear_canal<EventoAtajo>();
        receptor = std::move(canal.receptor);
        gancho = std::make_unique<GanchoTeclado>(*fuente, std::move(canal.emisor));
        filtro = std::make_unique<PierdeUnaSoltura>(*gancho);
        hilo = std::thread([this] { resultado = fuente->ejecutar(*filtro); });
        // Ready once an injected Esc comes back. A hold of the combination then closes the start: any
        // late Esc comes before its ComboArriba.
        bool listo = false;
        for (int i = 0; i < 100 && !listo; ++i) {
            iny.pulsar(XK_Escape);
            auto r = receptor.esperar(std::chrono::milliseconds(50));
            listo = r.mensaje && r.mensaje->tipo == E::Escape;
        }
        ASSERT_TRUE(listo);
        iny.tecla(XK_Control_L, true);
        iny.tecla(XK_Alt_L, true);
        iny.tecla(XK_Alt_L, false);
        iny.tecla(XK_Control_L, false);
        for (;;) {
            auto r = receptor.esperar(std::chrono::seconds(5));
            ASSERT_TRUE(r.mensaje);
            if (r.mensaje->tipo == E::ComboArriba) break;
        }
    }
    void TearDown() override {
        fuente->detener();
        if (hilo.joinable()) hilo.join();
        EXPECT_TRUE(resultado.ok()) << resultado.error();
    }

    // Events up to the Esc that closes the sequence (not included).
    std::vector<EventoAtajo> hasta_esc() {
        iny.pulsar(XK_Escape);
        std::vector<EventoAtajo> v;
        for (;;) {
            auto r = receptor.esperar(std::chrono::seconds(5));
            if (!r.mensaje) {
                ADD_FAILURE() << "the closing Esc never came";
                return v;
            }
            if (r.mensaje->tipo == E::Escape) return v;
            v.push_back(*r.mensaje);
        }
    }

    static std::vector<E::Tipo> tipos(const std::vector<EventoAtajo>& v) {
        std::vector<E::Tipo> t;
        for (const auto& e : v) t.push_back(e.tipo);
        return t;
    }

    InyectorTeclas iny;
    std::unique_ptr<FuenteTeclado> fuente;
    std::unique_ptr<GanchoTeclado> gancho;
    std::unique_ptr<PierdeUnaSoltura> filtro;
    Receptor<EventoAtajo> receptor;
    std::thread hilo;
    Hecho resultado;
};

TEST_F(TecladoX11, SecuenciasInyectadasDanLosEventosDelAtajo) {
    struct Paso {
        KeySym simbolo;
        bool abajo;
    };
    struct Caso {
        const char* nombre;
        std::vector<Paso> pasos;
        std::vector<E::Tipo> eventos;
    };
    const std::vector<Caso> casos = {
        // clang-format off
        {"ctrl y luego alt",
         {{XK_Control_L, true}, {XK_Alt_L, true}, {XK_Alt_L, false}, {XK_Control_L, false}},
         {E::ComboAbajo, E::ComboArriba}},
        {"alt y luego ctrl",
         {{XK_Alt_L, true}, {XK_Control_L, true}, {XK_Control_L, false}, {XK_Alt_L, false}},
         {E::ComboAbajo, E::ComboArriba}},
        {"autorrepeticion",
         {{XK_Control_L, true}, {XK_Alt_L, true}, {XK_Alt_L, true}, {XK_Control_L, true}, {XK_Alt_L, true},
          {XK_Control_L, false}, {XK_Alt_L, false}},
         {E::ComboAbajo, E::ComboArriba}},
        {"teclas derechas",
         {{XK_Control_R, true}, {XK_Alt_R, true}, {XK_Alt_R, false}, {XK_Control_R, false}},
         {}},
        {"ctrl izquierdo con AltGr",
         {{XK_Control_L, true}, {XK_ISO_Level3_Shift, true}, {XK_ISO_Level3_Shift, false}, {XK_Control_L, false}},
         {}},
        // The server drops injected repeats of a grabbed key, so the second D is a new press.
        {"d dos veces durante el combo",
         {{XK_Control_L, true}, {XK_Alt_L, true}, {XK_d, true}, {XK_d, false}, {XK_d, true}, {XK_d, false},
          {XK_Alt_L, false}, {XK_Control_L, false}, {XK_d, true}, {XK_d, false}},
         {E::ComboAbajo, E::Diccionario, E::Diccionario, E::ComboArriba}},
        {"d antes del combo y soltada durante",
         {{XK_d, true}, {XK_Control_L, true}, {XK_Alt_L, true}, {XK_d, false}, {XK_Control_L, false},
          {XK_Alt_L, false}},
         {E::ComboAbajo, E::ComboArriba}},
        // clang-format on
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        for (const Paso& p : c.pasos) ASSERT_TRUE(iny.tecla(p.simbolo, p.abajo));
        auto eventos = hasta_esc();
        EXPECT_EQ(tipos(eventos), c.eventos);
        for (std::size_t i = 1; i < eventos.size(); ++i) EXPECT_LE(eventos[i - 1].ms, eventos[i].ms);
    }
}

TEST_F(TecladoX11, LaVentanaEnfocadaRecibeCtrlYAltPeroNoLaD) {
    VentanaPrueba ventana("Destino de teclas");
    ASSERT_TRUE(ventana.activar());
    for (bool bloqueo : {false, true}) {  // also with Caps Lock on
        SCOPED_TRACE(bloqueo ? "con bloq mayús" : "sin bloqueos");
        if (bloqueo) iny.pulsar(XK_Caps_Lock);
        iny.tecla(XK_Control_L, true);
        iny.tecla(XK_Alt_L, true);
        auto r = receptor.esperar(std::chrono::seconds(5));
        ASSERT_TRUE(r.mensaje);
        ASSERT_EQ(r.mensaje->tipo, E::ComboAbajo);
        iny.pulsar(XK_d);
        iny.tecla(XK_Alt_L, false);
        iny.tecla(XK_Control_L, false);
        if (bloqueo) iny.pulsar(XK_Caps_Lock);
        iny.pulsar(XK_x);
        ASSERT_TRUE(ventana.esperar_tecla(XK_x));
        EXPECT_EQ(tipos(hasta_esc()), (std::vector<E::Tipo>{E::Diccionario, E::ComboArriba}));
    }
    int ctrl = 0, alt = 0, d = 0;
    for (const auto& t : ventana.teclas()) {
        if (t.simbolo == XK_Control_L && t.abajo) ++ctrl;
        if (t.simbolo == XK_Alt_L && t.abajo) ++alt;
        if (t.simbolo == XK_d) ++d;
    }
    EXPECT_EQ(ctrl, 2);
    EXPECT_EQ(alt, 2);
    EXPECT_EQ(d, 0);
    // Outside the combination D reaches the program again.
    iny.pulsar(XK_d);
    EXPECT_TRUE(ventana.esperar_tecla(XK_d));
}

TEST_F(TecladoX11, UnaSolturaPerdidaTerminaLaPulsacion) {
    filtro->perder = true;
    iny.tecla(XK_Control_L, true);
    iny.tecla(XK_Alt_L, true);
    auto abajo = receptor.esperar(std::chrono::seconds(5));
    ASSERT_TRUE(abajo.mensaje);
    EXPECT_EQ(abajo.mensaje->tipo, E::ComboAbajo);
    iny.tecla(XK_Alt_L, false);  // never seen as an event
    auto arriba = receptor.esperar(std::chrono::seconds(5));
    ASSERT_TRUE(arriba.mensaje);
    EXPECT_EQ(arriba.mensaje->tipo, E::ComboArriba);
    EXPECT_FALSE(filtro->perder);
    iny.tecla(XK_Control_L, false);
    EXPECT_TRUE(hasta_esc().empty());
}

TEST(TecladoSinPantalla, ElHiloTerminaConSuTextoEnLaBitacora) {
    const std::string pantalla = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const auto carpeta = std::filesystem::temp_directory_path() / ("sibra-teclado-" + std::to_string(getpid()));
    std::filesystem::create_directories(carpeta);
    setenv("APPDATA", carpeta.c_str(), 1);
    unsetenv("DISPLAY");
    auto fuente = crear_fuente_teclado_x11();
    Canal<EventoAtajo> canal = crear_canal<EventoAtajo>();
    hilo_teclado(*fuente, canal.emisor);  // returns at once
    if (!pantalla.empty()) setenv("DISPLAY", pantalla.c_str(), 1);
    auto ruta = ruta_bitacora();
    ASSERT_TRUE(ruta);
    std::ifstream f(*ruta);
    std::stringstream contenido;
    contenido << f.rdbuf();
    EXPECT_NE(contenido.str().find("[atajo] Windows no dejó instalar el hook de teclado: "), std::string::npos)
        << contenido.str();
    EXPECT_FALSE(canal.receptor.sin_emisores());
    unsetenv("APPDATA");
    std::filesystem::remove_all(carpeta);
}

}  // namespace
