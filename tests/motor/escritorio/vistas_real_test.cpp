// The main window and the floating window as the user sees them: real X windows of the built pages,
// their geometry and their pixels (what a Chromium capture of the pages cannot show).
#include "apoyo/escritorio/escritorio_prueba.hpp"
#include "apoyo/escritorio/iterar.hpp"
#include "marco/aplicacion.hpp"
#include "motor/ventanas.hpp"
#include "plataforma/inspeccion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Last: its macros (None, Bool...) clash with the test framework's names.
#include "motor/escritorio/pantalla_x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using nlohmann::json;

// The program's pages, not the small test pages that stand in until the pages are built.
#define REQUIERE_PAGINAS()                                 \
    if (!marco::recursos_app().contiene("/prueba.html")) { \
    } else GTEST_SKIP() << "sin paginas/dist: scripts/construir-paginas y volver a compilar"

struct Pantalla {
    Display* d = XOpenDisplay(nullptr);
    ~Pantalla() {
        if (d) XCloseDisplay(d);
    }
    struct Caja {
        int x = 0, y = 0, ancho = 0, alto = 0;
    };
    // Size of the window and its position on the root window.
    Caja caja(Window w) const {
        Window raiz, hijo;
        int x, y;
        unsigned an = 0, al = 0, borde, prof;
        Caja c;
        if (!XGetGeometry(d, w, &raiz, &x, &y, &an, &al, &borde, &prof)) return c;
        XTranslateCoordinates(d, w, raiz, 0, 0, &c.x, &c.y, &hijo);
        c.ancho = static_cast<int>(an);
        c.alto = static_cast<int>(al);
        return c;
    }
    bool a_la_vista(Window w) const {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }
    // The window's ancestor just below the root: the window manager's frame, if it made one.
    Window tope(Window w) const { return ventana_tope(d, w); }
    // The window's own pixels (for a 32-bit window, alpha in the top byte).
    std::vector<std::uint32_t> pixeles(Window w, int ancho, int alto) const {
        std::vector<std::uint32_t> salida;
        XImage* im = XGetImage(d, w, 0, 0, static_cast<unsigned>(ancho), static_cast<unsigned>(alto), AllPlanes,
                               ZPixmap);
        if (!im) return salida;
        salida.reserve(static_cast<std::size_t>(ancho) * alto);
        for (int y = 0; y < alto; ++y)
            for (int x = 0; x < ancho; ++x) salida.push_back(static_cast<std::uint32_t>(XGetPixel(im, x, y)));
        XDestroyImage(im);
        return salida;
    }
    void pulsar_y_arrastrar(int x0, int y0, int x1, int y1, AnfitrionWeb& a) const {
        XTestFakeMotionEvent(d, -1, x0, y0, 0);
        XFlush(d);
        pruebas::iterar_hasta(a, [] { return false; }, 150);
        XTestFakeButtonEvent(d, 1, True, 0);
        XFlush(d);
        pruebas::iterar_hasta(a, [] { return false; }, 250);
        for (int k = 1; k <= 8; ++k) {
            XTestFakeMotionEvent(d, -1, x0 + (x1 - x0) * k / 8, y0 + (y1 - y0) * k / 8, 0);
            XFlush(d);
            pruebas::iterar_hasta(a, [] { return false; }, 40);
        }
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
    }
};

// With SIBRA_CAPTURAS=DIR, each capture also goes to DIR/NAME.pam (RGB with alpha), to look at.
void guardar(const std::vector<std::uint32_t>& p, int ancho, int alto, const std::string& nombre, bool opaca = false) {
    const char* carpeta = std::getenv("SIBRA_CAPTURAS");
    if (!carpeta || p.size() != static_cast<std::size_t>(ancho) * alto) return;
    std::ofstream f(std::string(carpeta) + "/" + nombre + ".pam", std::ios::binary);
    f << "P7\nWIDTH " << ancho << "\nHEIGHT " << alto << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (std::uint32_t c : p) {
        const char px[4] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c),
                            static_cast<char>(opaca ? 255 : c >> 24)};
        f.write(px, 4);
    }
}

std::uint32_t rgb(std::uint32_t p) { return p & 0xFFFFFFu; }
int alfa(std::uint32_t p) { return static_cast<int>(p >> 24); }

// The main page's commands: signed out, so the gate with its backdrop shows.
marco::ManejadorComandos sin_sesion() {
    return [](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
        if (l.comando == "cuenta") r->exito(R"({"correo":"","hay_sesion":false,"sin_red":false})");
        else if (l.comando == "ajustes_leer") r->exito("{}");
        else r->exito("null");
        return true;
    };
}

TEST(VentanaPrincipal, SinMarcoLaPaginaEsLaVentanaYSeRedimensionaDesdeSusBordes) {
    REQUIERE_ESCRITORIO(anfitrion);
    REQUIERE_PAGINAS();
    Pantalla x;
    ASSERT_TRUE(x.d);
    marco::Aplicacion app(*anfitrion, marco::configuracion_app(), marco::recursos_app());
    app.registrar_comandos(sin_sesion());
    ASSERT_TRUE(app.crear_ventanas_configuradas());
    marco::Ventana* v = app.ventana("main");
    ASSERT_TRUE(pruebas::iterar_hasta(*anfitrion, [&] { return v->pagina_lista(); }, 30000));
    v->presentar();
    const Window id = static_cast<Window>(inspeccionar(v->nativa())->identificador());
    ASSERT_TRUE(pruebas::iterar_hasta(
        *anfitrion, [&] { return x.a_la_vista(id) && x.caja(x.tope(id)).ancho > 1; }, 10000))
        << "sin mapear: " << x.a_la_vista(id);

    // No frame: the window manager's top-level window is the window itself, 980 × 700.
    auto caja = x.caja(id);
    EXPECT_EQ(caja.ancho, 980);
    EXPECT_EQ(caja.alto, 700);
    auto marco_wm = x.caja(x.tope(id));
    EXPECT_EQ(marco_wm.ancho, 980);
    EXPECT_EQ(marco_wm.alto, 700);

    // Its top rows are the page's own title bar (--lado of either theme) across the width, from row 0.
    const std::uint32_t LADO_OSCURO = 0x0F0B18, LADO_CLARO = 0xF0EDF8;
    std::vector<std::uint32_t> p;
    auto es_barra = [&](std::uint32_t c) { return rgb(c) == LADO_OSCURO || rgb(c) == LADO_CLARO; };
    // Captured between runs of the loop, not inside its condition: a slow condition at every turn would
    // starve the toolkit's redraw, which runs at idle priority.
    bool pintada = false;
    for (int k = 0; k < 100 && !pintada; ++k) {
        pruebas::iterar_hasta(*anfitrion, [] { return false; }, 200);
        p = x.pixeles(id, 980, 700);
        pintada = p.size() == 980u * 700u && es_barra(p[10 * 980 + 400]);
    }
    ASSERT_TRUE(pintada) << (guardar(p, 980, 700, "principal", true), "color del borde de arriba: ") << std::hex
                         << (p.empty() ? 0 : rgb(p[10 * 980 + 400]));
    guardar(p, 980, 700, "principal", true);
    const std::uint32_t barra = rgb(p[10 * 980 + 400]);
    for (int y : {0, 1, 5, 20, 36})
        for (int xx : {40, 400, 700}) EXPECT_EQ(rgb(p[y * 980 + xx]), barra) << "fila " << y << ", columna " << xx;
    EXPECT_NE(rgb(p[60 * 980 + 400]), barra) << "bajo la barra de 38 px empieza la página";

    // Dragged from the page's title bar, outside its buttons.
    caja = x.caja(id);
    x.pulsar_y_arrastrar(caja.x + 400, caja.y + 19, caja.x + 460, caja.y + 59, *anfitrion);
    EXPECT_TRUE(pruebas::iterar_hasta(
        *anfitrion, [&] { return x.caja(id).x == caja.x + 60 && x.caja(id).y == caja.y + 40; }, 5000))
        << x.caja(id).x << "," << x.caja(id).y << " desde " << caja.x << "," << caja.y;

    // Resized from its bottom-right corner, far past the minimum: it stops at 760 × 540 inside.
    caja = x.caja(id);
    x.pulsar_y_arrastrar(caja.x + caja.ancho - 2, caja.y + caja.alto - 2, caja.x + 300, caja.y + 200, *anfitrion);
    EXPECT_TRUE(pruebas::iterar_hasta(
        *anfitrion, [&] { return x.caja(id).ancho == 760 && x.caja(id).alto == 540; }, 5000))
        << x.caja(id).ancho << "×" << x.caja(id).alto;
    // And from its left edge, wider again; the right edge stays.
    caja = x.caja(id);
    x.pulsar_y_arrastrar(caja.x + 1, caja.y + caja.alto / 2, caja.x + 1 - 100, caja.y + caja.alto / 2, *anfitrion);
    EXPECT_TRUE(pruebas::iterar_hasta(*anfitrion, [&] { return x.caja(id).ancho == 860; }, 5000)) << x.caja(id).ancho;
    EXPECT_EQ(x.caja(id).x + x.caja(id).ancho, caja.x + caja.ancho);
}

// The floating window of the built pages, its settings read and shown at its full size.
struct IslaALaVista {
    explicit IslaALaVista(AnfitrionWeb& a) : anfitrion(a), app(a, marco::configuracion_app(), marco::recursos_app()) {
        app.registrar_comandos([this](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
            if (l.comando != "ajustes_leer") return false;
            r->exito("{}");
            leidos = true;
            return true;
        });
    }
    bool mostrar(const Pantalla& x) {
        auto isla = crear_ventana_isla(app);
        if (!isla) return false;
        marco::Ventana* v = isla.valor();
        // The settings read at load would undo a size sent before its answer.
        if (!pruebas::iterar_hasta(anfitrion, [&] { return v->pagina_lista() && leidos; }, 30000)) return false;
        pruebas::iterar_hasta(anfitrion, [] { return false; }, 300);
        v->mostrar();
        id = static_cast<Window>(inspeccionar(v->nativa())->identificador());
        const int ancho = definicion_emergente(Emergente::Isla).ancho;
        return pruebas::iterar_hasta(anfitrion, [&] { return x.a_la_vista(id) && x.caja(id).ancho == ancho; }, 10000);
    }
    AnfitrionWeb& anfitrion;
    marco::Aplicacion app;
    std::atomic<bool> leidos{false};
    Window id = 0;
};

// The floating window at every size and state: nothing painted touches its left, right or bottom edge (it
// hangs from the top one), and the pill is there when it has text.
TEST(VentanaIsla, CadaEstadoYTamanoCabeEnSuVentana) {
    REQUIERE_ESCRITORIO(anfitrion);
    REQUIERE_PAGINAS();
    Pantalla x;
    ASSERT_TRUE(x.d);
    IslaALaVista isla(*anfitrion);
    ASSERT_TRUE(isla.mostrar(x));
    marco::Aplicacion& app = isla.app;
    const Window id = isla.id;
    const auto d = definicion_emergente(Emergente::Isla);
    ASSERT_EQ(x.caja(id).alto, d.alto);
    // Its first paint after the first show.
    pruebas::iterar_hasta(*anfitrion, [] { return false; }, 1000);
    const int an = d.ancho, al = d.alto;

    // Opaque enough to be seen; the pill and the island are at 92 % and more, their black shadow at
    // 85 % at most.
    const int VISIBLE = 40, PILDORA = 225;
    struct Lectura {
        bool toca_borde = false;
        int fila_pildora = -1;  // lowest row with pill-like pixels below the island
    };
    auto leer = [&](double escala, const std::string& nombre = "") {
        Lectura l;
        auto p = x.pixeles(id, an, al);
        if (!nombre.empty()) guardar(p, an, al, nombre);
        if (p.size() != static_cast<std::size_t>(an) * al) return l;
        for (int y = 0; y < al; ++y) {
            l.toca_borde |= alfa(p[y * an]) > VISIBLE || alfa(p[y * an + an - 1]) > VISIBLE;
            for (int xx = 0; xx < an; ++xx) {
                if (y == al - 1) l.toca_borde |= alfa(p[y * an + xx]) > VISIBLE;
                const std::uint32_t c = p[y * an + xx];
                const int suma = static_cast<int>((c >> 16 & 255) + (c >> 8 & 255) + (c & 255));
                // The pill's own dark colour, not the shadow's black.
                if (y > 57 * escala + 2 && alfa(c) > PILDORA && suma >= 24) l.fila_pildora = y;
            }
        }
        return l;
    };
    const std::pair<const char*, double> tamanos[] = {{"chico", 0.78}, {"mediano", 1.0}, {"grande", 1.28}};
    const std::pair<const char*, const char*> estados[] = {
        // clang-format off
        {"reposo", ""},   {"escuchando", "sosteniendo"}, {"escuchando", "manoslibres"}, {"pensando", ""},
        {"listo", ""},    {"saludando", ""},             {"saludando", "manoslibres"},  {"guardando", ""},
        {"tope", ""},
        // clang-format on
    };
    for (const auto& [tamano, escala] : tamanos) {
        app.emitir("sibra://ajustes", {{"tamano", tamano}, {"opacidad", 100}});
        for (const auto& [estado, modo] : estados) {
            app.emitir("sibra://estado", {{"estado", estado}, {"modo", modo}});
            const bool con_pildora = std::string(estado) == "saludando" || std::string(estado) == "tope";
            // Every capture while it springs into place, not only the last one.
            Lectura ultima;
            bool tocado = false;
            for (int k = 0; k < 14; ++k) {
                pruebas::iterar_hasta(*anfitrion, [] { return false; }, 70);
                ultima = leer(escala,
                              k == 13 ? std::string("isla-") + tamano + "-" + estado + (*modo ? "-" : "") + modo : "");
                tocado |= ultima.toca_borde;
            }
            // On a loaded machine the pill may still be springing in: wait for it, watching the edges.
            for (int k = 0; con_pildora && ultima.fila_pildora <= 70 * escala && k < 120; ++k) {
                pruebas::iterar_hasta(*anfitrion, [] { return false; }, 70);
                ultima = leer(escala);
                tocado |= ultima.toca_borde;
            }
            EXPECT_FALSE(tocado) << tamano << " " << estado << " " << modo << ": toca el borde de la ventana";
            if (con_pildora) {
                EXPECT_GT(ultima.fila_pildora, 70 * escala) << tamano << " " << estado << ": sin píldora";
            }
        }
    }
}

// A transparent window that WebKit paints without clearing keeps each frame under the next: after a
// wide state with its glow, a narrower one still shows the old glow around it.
TEST(VentanaIsla, UnEstadoMasEstrechoNoDejaRastroDelAnterior) {
    REQUIERE_ESCRITORIO(anfitrion);
    REQUIERE_PAGINAS();
    Pantalla x;
    ASSERT_TRUE(x.d);
    IslaALaVista isla(*anfitrion);
    ASSERT_TRUE(isla.mostrar(x));
    marco::Aplicacion& app = isla.app;
    const Window id = isla.id;
    const auto d = definicion_emergente(Emergente::Isla);
    // Columns where anything at all is painted.
    auto ancho_pintado = [&](const std::string& nombre) {
        auto p = x.pixeles(id, d.ancho, d.alto);
        guardar(p, d.ancho, d.alto, nombre);
        int izquierda = d.ancho, derecha = -1;
        for (int y = 0; y < d.alto && !p.empty(); ++y)
            for (int xx = 0; xx < d.ancho; ++xx)
                if (alfa(p[y * d.ancho + xx]) > 8) {
                    izquierda = std::min(izquierda, xx);
                    derecha = std::max(derecha, xx);
                }
        return derecha - izquierda + 1;
    };
    auto pasar_a = [&](const char* estado, const char* modo) {
        app.emitir("sibra://estado", {{"estado", estado}, {"modo", modo}});
        pruebas::iterar_hasta(*anfitrion, [] { return false; }, 1200);
    };
    app.emitir("sibra://ajustes", {{"tamano", "grande"}, {"opacidad", 100}});
    pasar_a("reposo", "");
    pasar_a("pensando", "");
    const int limpio = ancho_pintado("rastro-pensando-limpio");
    pasar_a("escuchando", "manoslibres");
    const int ancho = ancho_pintado("rastro-escuchando");
    pasar_a("pensando", "");
    const int tras_ancho = ancho_pintado("rastro-pensando-tras-escuchar");
    ASSERT_GT(ancho, limpio + 20) << "el estado de escucha debería ser más ancho";
    EXPECT_LE(std::abs(tras_ancho - limpio), 4) << "queda el rastro del estado anterior";
}

}  // namespace
