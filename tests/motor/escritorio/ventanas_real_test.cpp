// The pop-up windows: placement, and real windows that never take the focus from the program
// being dictated into and stay above it.
#include "motor/ventanas.hpp"

#include "apoyo/escritorio/escritorio_prueba.hpp"
#include "apoyo/escritorio/iterar.hpp"
#include "apoyo/ventana_texto_cliente.hpp"
#include "marco/aplicacion.hpp"
#include "motor/escuchas.hpp"
#include "plataforma/inspeccion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Last: its macros (None, Bool...) clash with the test framework's names.
#include "motor/escritorio/pantalla_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using nlohmann::json;

TEST(Emergentes, PosicionEnElMonitor) {
    struct Caso {
        Monitor monitor;
        PosicionEmergente isla, rescate, correccion;
    } casos[] = {
        {{0, 0, 1920, 1080, 1.0}, {780, 0}, {780, 96}, {760, 96}},
        {{0, 0, 1920, 1080, 1.25}, {735, 0}, {735, 120}, {710, 120}},
        {{0, 0, 1365, 768, 1.25}, {458, 0}, {458, 120}, {433, 120}},  // 457.5 goes to 458, 432.5 to 433
        {{-1920, 0, 1920, 1080, 1.0}, {-1140, 0}, {-1140, 96}, {-1160, 96}},
        {{0, 0, 1280, 800, 1.0}, {460, 0}, {460, 96}, {440, 96}},
        {{100, 50, 2560, 1440, 2.0}, {1020, 50}, {1020, 242}, {980, 242}},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(posicion_emergente(Emergente::Isla, c.monitor), c.isla) << c.monitor.escala;
        EXPECT_EQ(posicion_emergente(Emergente::Rescate, c.monitor), c.rescate) << c.monitor.escala;
        EXPECT_EQ(posicion_emergente(Emergente::Correccion, c.monitor), c.correccion) << c.monitor.escala;
    }
}

TEST(Emergentes, ConversionSaturadaYSinNaN) {
    EXPECT_EQ(a_entero_saturado(std::nan("")), 0);
    EXPECT_EQ(a_entero_saturado(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(a_entero_saturado(-1e300), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(a_entero_saturado(-2.5), -3);
    EXPECT_EQ(a_entero_saturado(2.5), 3);
    EXPECT_EQ(posicion_emergente(Emergente::Isla, {0, 0, 1920, 1080, std::nan("")}).x, 0);
}

TEST(Emergentes, DefinicionSinFocoNiBarra) {
    for (Emergente e : {Emergente::Isla, Emergente::Rescate, Emergente::Correccion}) {
        auto d = definicion_emergente(e);
        EXPECT_EQ(d.titulo, "Sibra");
        EXPECT_FALSE(d.visible);
        EXPECT_FALSE(d.decorada);
        EXPECT_TRUE(d.transparente);
        EXPECT_TRUE(d.siempre_encima);
        EXPECT_FALSE(d.enfocable);
        EXPECT_FALSE(d.redimensionable);
        EXPECT_FALSE(d.en_barra_tareas);
    }
    EXPECT_EQ(definicion_emergente(Emergente::Rescate).pagina, "/rescate.html");
    EXPECT_EQ(definicion_emergente(Emergente::Correccion).ancho, 400);
}

struct Pantalla {
    Display* d = XOpenDisplay(nullptr);
    ~Pantalla() {
        if (d) XCloseDisplay(d);
    }
    Window foco() const {
        Window w = 0;
        int r = 0;
        XGetInputFocus(d, &w, &r);
        return w;
    }
    // The window's ancestor just below the root (the window manager's frame of its top level).
    Window tope(Window w) const { return ventana_tope(d, w); }
    std::vector<Window> lista(const char* propiedad) const {
        Atom tipo;
        int formato;
        unsigned long n = 0, resto;
        unsigned char* datos = nullptr;
        std::vector<Window> r;
        if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, propiedad, False), 0, 4096, False, XA_WINDOW,
                               &tipo, &formato, &n, &resto, &datos) == Success &&
            datos) {
            auto* w = reinterpret_cast<unsigned long*>(datos);
            r.assign(w, w + n);
        }
        if (datos) XFree(datos);
        return r;
    }
    bool encima(Window w) const {
        Atom tipo;
        int formato;
        unsigned long n = 0, resto;
        unsigned char* datos = nullptr;
        bool si = false;
        Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
        if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &tipo, &formato, &n,
                               &resto, &datos) == Success &&
            datos) {
            auto* a = reinterpret_cast<unsigned long*>(datos);
            si = std::find(a, a + n, above) != a + n;
        }
        if (datos) XFree(datos);
        return si;
    }
};

TEST(Emergentes, SeMuestranSinQuitarElFocoYQuedanEncima) {
    REQUIERE_ESCRITORIO(anfitrion);
    Pantalla x;
    ASSERT_TRUE(x.d);
    VentanaTexto objetivo("entrada");
    ASSERT_TRUE(objetivo.lista());
    Window foco_inicial = 0;
    ASSERT_TRUE(pruebas::iterar_hasta(
        *anfitrion,
        [&] {
            foco_inicial = x.foco() > 1 ? x.tope(x.foco()) : 0;  // neither None nor PointerRoot
            return foco_inicial != 0;
        },
        5000));

    auto configuracion = pruebas::configuracion_prueba();
    marco::Aplicacion app(*anfitrion, configuracion, pruebas::recursos_prueba());
    std::mutex candado;
    std::vector<json> recibidos;
    app.registrar_comandos([&](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
        if (l.comando != "prueba_recibido") return false;
        std::lock_guard<std::mutex> c(candado);
        recibidos.push_back(l.argumentos);
        r->exito("null");
        return true;
    });
    auto isla = crear_ventana_isla(app);
    auto rescate = crear_ventana_rescate(app);
    auto correccion = crear_ventana_correccion(app);
    ASSERT_TRUE(isla && rescate && correccion);
    EXPECT_FALSE(isla.valor()->visible());

    // Shown the way the engine shows them, from its own thread.
    std::thread motor([&] {
        isla.valor()->mostrar();
        poner_encima(*isla.valor());
        mostrar_rescate(app, *rescate.valor(), "texto \"rescatado\" </script>");
        mostrar_correccion(app, *correccion.valor(), "palabra");
    });
    motor.join();
    auto contar = [&] {
        std::lock_guard<std::mutex> c(candado);
        int n = 0;
        for (const auto& r : recibidos) n += r["ventana"] == "rescate" || r["ventana"] == "correccion";
        return n;
    };
    ASSERT_TRUE(pruebas::iterar_hasta(
        *anfitrion,
        [&] {
            return contar() >= 2 && isla.valor()->nativa().geometria() && rescate.valor()->nativa().geometria() &&
                   correccion.valor()->nativa().geometria();
        },
        15000));
    {
        std::lock_guard<std::mutex> c(candado);
        for (const auto& r : recibidos) {
            if (r["ventana"] == "rescate") {
                EXPECT_EQ(r["payload"], json({{"texto", "texto \"rescatado\" </script>"}}));
            }
            if (r["ventana"] == "correccion") {
                EXPECT_EQ(r["payload"], json({{"palabra", "palabra"}}));
            }
        }
    }

    EXPECT_EQ(x.tope(x.foco()), foco_inicial);
    std::vector<Window> nuestras;
    for (auto* v : {isla.valor(), rescate.valor(), correccion.valor()}) {
        EXPECT_TRUE(v->visible());
        auto m = v->monitor();
        ASSERT_TRUE(m);
        Emergente cual = v->etiqueta() == "isla"      ? Emergente::Isla
                         : v->etiqueta() == "rescate" ? Emergente::Rescate
                                                      : Emergente::Correccion;
        PosicionEmergente p = posicion_emergente(cual, *m);
        auto g = v->nativa().geometria();
        EXPECT_EQ(g->x, p.x) << v->etiqueta();
        EXPECT_EQ(g->y, p.y) << v->etiqueta();
        nuestras.push_back(static_cast<Window>(inspeccionar(v->nativa())->identificador()));
        EXPECT_NE(x.tope(nuestras.back()), foco_inicial);
        EXPECT_TRUE(x.encima(nuestras.back())) << v->etiqueta();
    }
    // In the window manager's stacking order (bottom to top) every pop-up is above every other window.
    auto pila = x.lista("_NET_CLIENT_LIST_STACKING");
    std::size_t mas_alta_ajena = 0, mas_baja_nuestra = pila.size();
    for (std::size_t i = 0; i < pila.size(); ++i) {
        bool nuestra = std::find(nuestras.begin(), nuestras.end(), pila[i]) != nuestras.end();
        if (nuestra) mas_baja_nuestra = std::min(mas_baja_nuestra, i);
        else mas_alta_ajena = i;
    }
    EXPECT_LT(mas_alta_ajena, mas_baja_nuestra);
    auto activas = x.lista("_NET_ACTIVE_WINDOW");
    for (Window w : activas) EXPECT_EQ(std::count(nuestras.begin(), nuestras.end(), w), 0);

    // The pages' replies reach the engine's channels through the real bridge.
    auto botones = crear_canal<EventoAtajo>();
    auto rescates = crear_canal<RespuestaRescate>();
    auto correcciones = crear_canal<RespuestaCorreccion>();
    escuchar_botones(app, botones.emisor);
    escuchar_respuestas_rescate(app, rescates.emisor);
    escuchar_respuestas_correccion(app, correcciones.emisor);
    app.emitir("prueba://responder", {{"ventana", "isla"}, {"evento", EVENTO_BOTON}, {"payload", {{"boton", "ok"}}}});
    app.emitir("prueba://responder",
               {{"ventana", "rescate"}, {"evento", EVENTO_RESCATE}, {"payload", {{"accion", "copiar"}}}});
    app.emitir("prueba://responder", {{"ventana", "correccion"},
                                      {"evento", EVENTO_CORRECCION},
                                      {"payload", {{"accion", "guardar"}, {"palabra", "Sibra"}}}});
    std::optional<EventoAtajo> boton;
    std::optional<RespuestaRescate> r;
    std::optional<RespuestaCorreccion> cr;
    ASSERT_TRUE(pruebas::iterar_hasta(
        *anfitrion,
        [&] {
            if (!boton) boton = botones.receptor.probar();
            if (!r) r = rescates.receptor.probar();
            if (!cr) cr = correcciones.receptor.probar();
            return boton && r && cr;
        },
        10000));
    EXPECT_EQ(boton->tipo, EventoAtajo::Ok);
    EXPECT_EQ(*r, RespuestaRescate::Copiar);
    EXPECT_EQ(*cr, (RespuestaCorreccion{AccionCorreccion::Guardar, "Sibra"}));
    EXPECT_EQ(x.tope(x.foco()), foco_inicial);
}

}  // namespace
