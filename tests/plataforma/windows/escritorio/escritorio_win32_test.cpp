// The Win32 desktop host with the views that load nothing: its loop, the frameless main window of the
// program's configuration, and the pop-ups, which leave the focus where it is and stay above. Checked
// from Win32 and from the X display wine draws on.
#include "aplicacion/cableado.hpp"
#include "apoyo/escritorio/iterar.hpp"
#include "escritorio_prueba.hpp"
#include "marco/aplicacion.hpp"
#include "motor/ventanas.hpp"
#include "plataforma/inspeccion.hpp"
#include "plataforma/windows/vista_prueba.hpp"
#include "plataforma/windows/vista_web.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

struct Anfitrion {
    std::shared_ptr<const RegistroVistas> registro;
    std::unique_ptr<AnfitrionWeb> anfitrion;
};

Anfitrion crear_anfitrion() {
    auto vistas = std::make_unique<FabricaVistasPrueba>();
    Anfitrion a;
    a.registro = vistas->registro();
    auto anfitrion = crear_anfitrion_win32(std::move(vistas));
    EXPECT_TRUE(anfitrion.ok()) << anfitrion.error();
    if (anfitrion) a.anfitrion = std::move(*anfitrion);
    return a;
}

// The X11 window wine draws a top-level window in.
std::uint64_t ventana_x11(HWND v) { return reinterpret_cast<std::uintptr_t>(GetPropW(v, L"__wine_x11_whole_window")); }

// Runs a shell command on the Linux side and returns what it printed, running the UI loop meanwhile:
// wine answers the X server from the message loop.
std::string en_linux(AnfitrionWeb& anfitrion, const std::string& orden) {
    return salida_de_linux(orden, [&](const std::function<bool()>& condicion, int ms) {
        return pruebas::iterar_hasta(anfitrion, condicion, ms);
    });
}

// The root's child that holds an X window: the window manager's frame, or the window itself.
std::string marco_x11(AnfitrionWeb& anfitrion, std::uint64_t id) {
    return en_linux(anfitrion, "w=" + hex(id) +
                                   "; r=$(xwininfo -root | awk '/Window id:/{print $4}'); while :; do "
                                   "p=$(xwininfo -tree -id $w | awk '/Parent window id:/{print $4}'); "
                                   "[ $p = $r ] && break; w=$p; done; printf %s $w");
}

// A receiver that counts close requests and loads.
struct Receptor final : ReceptorVentana {
    void al_mensaje(const std::string&, const std::string&, std::unique_ptr<RespuestaPagina>) override {}
    void al_cargar(CargaPagina estado) override { (estado == CargaPagina::Terminada ? terminadas : empezadas)++; }
    bool al_navegar(const std::string&, bool) override { return false; }
    void al_pedir_cierre() override { ++cierres; }
    int empezadas = 0, terminadas = 0, cierres = 0;
};

TEST(AnfitrionWin32, LoPublicadoDesdeOtrosHilosCorreEnOrdenEnElHiloDeLaInterfaz) {
    auto a = crear_anfitrion();
    ASSERT_TRUE(a.anfitrion);
    AnfitrionWeb& anfitrion = *a.anfitrion;
    EXPECT_TRUE(anfitrion.en_hilo_ui());
    constexpr int HILOS = 4, TAREAS = 2000;
    std::vector<std::vector<int>> vistas(HILOS);
    int fuera_del_hilo = 0;
    std::vector<std::thread> hilos;
    for (int h = 0; h < HILOS; ++h)
        hilos.emplace_back([&, h] {
            EXPECT_FALSE(anfitrion.en_hilo_ui());
            for (int i = 0; i < TAREAS; ++i)
                anfitrion.publicar([&, h, i] {
                    if (!anfitrion.en_hilo_ui()) ++fuera_del_hilo;
                    vistas[h].push_back(i);
                });
        });
    for (auto& h : hilos) h.join();
    ASSERT_TRUE(pruebas::iterar_hasta(
        anfitrion,
        [&] { return std::all_of(vistas.begin(), vistas.end(), [](const auto& v) { return v.size() == TAREAS; }); },
        10000));
    EXPECT_EQ(fuera_del_hilo, 0);
    for (const auto& v : vistas) EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));

    // A task that throws stops there; the next one still runs.
    bool siguiente = false;
    anfitrion.publicar([] { throw std::runtime_error("falla a propósito"); });
    anfitrion.publicar([&] { siguiente = true; });
    EXPECT_TRUE(pruebas::iterar_hasta(anfitrion, [&] { return siguiente; }, 5000));
}

TEST(AnfitrionWin32, LasTareasDiferidasDisparanEnSuOrdenYSalirTerminaCorrer) {
    auto a = crear_anfitrion();
    ASSERT_TRUE(a.anfitrion);
    AnfitrionWeb& anfitrion = *a.anfitrion;
    std::vector<int> orden;
    const auto inicio = std::chrono::steady_clock::now();
    anfitrion.publicar_tras(120, [&] { orden.push_back(120); });
    anfitrion.publicar_tras(20, [&] { orden.push_back(20); });
    // `salir` from another thread, once both have fired: `correr` returns.
    anfitrion.publicar_tras(150, [&] {
        orden.push_back(150);
        std::thread([&] { anfitrion.salir(); }).join();
    });
    anfitrion.correr();
    EXPECT_EQ(orden, (std::vector<int>{20, 120, 150}));
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(150));
    // A `salir` that comes before `correr` ends the next one at once.
    anfitrion.salir();
    anfitrion.correr();
}

// The island and the rescue card shown the way the engine shows them, from its own thread.
void mostrar_como_el_motor(marco::Aplicacion& app, marco::Ventana& isla, marco::Ventana& rescate) {
    std::thread motor([&] {
        isla.mostrar();
        poner_encima(isla);
        mostrar_rescate(app, rescate, "texto");
    });
    motor.join();
}

class VentanasWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        SALTAR_SIN_ESCRITORIO();
        a_ = crear_anfitrion();
        ASSERT_TRUE(a_.anfitrion);
        app_ = std::make_unique<marco::Aplicacion>(*a_.anfitrion, configuracion_, marco::recursos_app());
    }
    void TearDown() override {
        app_.reset();
        a_.anfitrion.reset();
    }
    AnfitrionWeb& anfitrion() { return *a_.anfitrion; }
    bool esperar(const std::function<bool()>& condicion, int ms = 5000) {
        return pruebas::iterar_hasta(anfitrion(), condicion, ms);
    }

    marco::ConfiguracionApp configuracion_ = configuracion_programa();
    Anfitrion a_;
    std::unique_ptr<marco::Aplicacion> app_;
};

TEST_F(VentanasWin32, LaPrincipalNoTieneMarcoDelSistemaYNoBajaDeSuMinimo) {
    ASSERT_TRUE(app_->crear_ventanas_configuradas().ok());
    marco::Ventana* principal = app_->ventana("main");
    ASSERT_TRUE(principal);
    HWND v = reinterpret_cast<HWND>(inspeccionar(principal->nativa())->identificador());
    ASSERT_TRUE(IsWindow(v));
    EXPECT_FALSE(principal->visible());
    // Its view was made for its page and told it loaded.
    auto vista = a_.registro->vista("main");
    ASSERT_TRUE(vista);
    EXPECT_EQ(vista->ventana, v);
    EXPECT_EQ(vista->direccion, "https://sibra.localhost/index.html");
    EXPECT_TRUE(a_.registro->recursos_servidos());
    EXPECT_TRUE(esperar([&] { return principal->pagina_lista(); }));

    const LONG_PTR estilo = GetWindowLongPtrW(v, GWL_STYLE);
    EXPECT_EQ(estilo & WS_CAPTION, 0) << std::hex << estilo;
    EXPECT_NE(estilo & WS_THICKFRAME, 0);
    EXPECT_NE(estilo & WS_MINIMIZEBOX, 0);
    EXPECT_NE(estilo & WS_MAXIMIZEBOX, 0);
    EXPECT_NE(SendMessageW(v, WM_GETICON, ICON_SMALL, 0), 0);
    principal->presentar();
    ASSERT_TRUE(esperar([&] { return principal->visible() && GetForegroundWindow() == v; }));
    RECT ventana{}, cliente{};
    GetWindowRect(v, &ventana);
    GetClientRect(v, &cliente);
    // No pixel of a system frame: the whole window is the page's.
    EXPECT_EQ(ventana.right - ventana.left, cliente.right);
    EXPECT_EQ(ventana.bottom - ventana.top, cliente.bottom);
    EXPECT_EQ(cliente.right, 980);
    EXPECT_EQ(cliente.bottom, 700);

    // The resize edges are the window's; the view fills what is inside them.
    const int x0 = ventana.left, y0 = ventana.top, x1 = ventana.right - 1, y1 = ventana.bottom - 1;
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    struct Caso {
        int x, y;
        LRESULT zona;
    } casos[] = {{x0, y0, HTTOPLEFT},     {mx, y0, HTTOP},      {x1, y0, HTTOPRIGHT},   {x0, my, HTLEFT},
                 {mx, my, HTCLIENT},      {x1, my, HTRIGHT},    {x0, y1, HTBOTTOMLEFT}, {mx, y1, HTBOTTOM},
                 {x1, y1, HTBOTTOMRIGHT}, {x0 + 4, my, HTLEFT}, {x0 + 5, my, HTCLIENT}};
    for (const auto& c : casos)
        EXPECT_EQ(SendMessageW(v, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.zona) << c.x << "," << c.y;
    const RECT area = a_.registro->vista("main")->areas.back();
    EXPECT_EQ(area.left, 5);
    EXPECT_EQ(area.top, 5);
    EXPECT_EQ(area.right, 975);
    EXPECT_EQ(area.bottom, 695);

    // From the X side: no decoration of the window manager's.
    const std::uint64_t x11 = ventana_x11(v);
    ASSERT_NE(x11, 0u);
    const std::string props = en_linux(anfitrion(), "xprop -id " + hex(x11));
    EXPECT_NE(props.find("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"), std::string::npos) << props;

    // Made smaller than its minimum, by a call or by the window manager: it stops at the minimum. (Wine
    // does not hand the minimum to the window manager, so there the X window itself may get smaller.)
    SetWindowPos(v, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(v, &cliente);
    EXPECT_EQ(cliente.right, 760);
    EXPECT_EQ(cliente.bottom, 540);
    SetWindowPos(v, nullptr, 0, 0, 900, 650, SWP_NOMOVE | SWP_NOZORDER);
    en_linux(anfitrion(), "xdotool windowsize " + hex(x11) + " 400 300");
    EXPECT_TRUE(esperar(
        [&] {
            GetClientRect(v, &cliente);
            return cliente.right != 900;
        },
        3000));
    EXPECT_EQ(cliente.right, 760);
    EXPECT_EQ(cliente.bottom, 540);
    EXPECT_EQ(a_.registro->vista("main")->areas.back().right, 755);
}

TEST_F(VentanasWin32, LaPrincipalSeMaximizaMinimizaOcultaYSigueALaBarraDeTareas) {
    ASSERT_TRUE(app_->crear_ventanas_configuradas().ok());
    marco::Ventana* principal = app_->ventana("main");
    ASSERT_TRUE(principal);
    HWND v = reinterpret_cast<HWND>(inspeccionar(principal->nativa())->identificador());
    // Brought forward over another program, as the tray or a second launch does.
    {
        VentanaPrueba otro;
        ASSERT_TRUE(esperar([&] { return GetForegroundWindow() == otro.ventana(); }));
        principal->presentar();
        ASSERT_TRUE(esperar([&] { return principal->visible() && GetForegroundWindow() == v; }));
    }
    EXPECT_GT(a_.registro->vista("main")->enfoques, 0);

    // A press in the page that starts a drag moves the window with the pointer: the X server's own
    // pointer, as the window manager does the move under wine. The system's move loop holds this thread
    // until the button is up, so the pointer is driven by a script on the Linux side, which moves it
    // once this side has started the drag.
    RECT antes{};
    GetWindowRect(v, &antes);
    const std::string empezado = nombre_temporal("arrastre-empezado"), terminado = nombre_temporal("arrastre-hecho");
    ASSERT_TRUE(correr_en_linux("xdotool mousemove " + std::to_string(antes.left + 200) + " " +
                                std::to_string(antes.top + 15) + " mousedown 1; while [ ! -e " + empezado +
                                " ]; do sleep 0.02; done; sleep 0.3; for i in 1 2 3 4; do xdotool mousemove_relative "
                                "20 10; sleep 0.05; done; xdotool mouseup 1; rm -f " +
                                empezado + "; touch " + terminado));
    ASSERT_TRUE(esperar([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }));
    principal->nativa().iniciar_arrastre();
    CloseHandle(CreateFileW(ruta_z(empezado).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    RECT despues{};
    EXPECT_TRUE(esperar(
        [&] {
            GetWindowRect(v, &despues);
            return tamano_archivo(ruta_z(terminado)) >= 0 && despues.left == antes.left + 80 &&
                   despues.top == antes.top + 40;
        },
        10000))
        << despues.left - antes.left << "," << despues.top - antes.top;
    DeleteFileW(ruta_z(terminado).c_str());
    EXPECT_EQ(despues.right - despues.left, antes.right - antes.left);
    // Without the button down there is no drag to start.
    principal->nativa().iniciar_arrastre();
    en_linux(anfitrion(), "xdotool mousemove_relative 30 30");
    pruebas::iterar_hasta(anfitrion(), [] { return false; }, 200);
    RECT quieta{};
    GetWindowRect(v, &quieta);
    EXPECT_TRUE(EqualRect(&quieta, &despues));

    // Maximised, it covers the work area exactly, and the view has it all.
    principal->alternar_maximizado();
    ASSERT_TRUE(esperar([&] { return IsZoomed(v) != FALSE; }));
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(v, MONITOR_DEFAULTTONEAREST), &info);
    RECT r{};
    GetWindowRect(v, &r);
    EXPECT_TRUE(EqualRect(&r, &info.rcWork)) << r.left << "," << r.top << " " << r.right << "x" << r.bottom;
    RECT area = a_.registro->vista("main")->areas.back();
    EXPECT_EQ(area.right - area.left, info.rcWork.right - info.rcWork.left);
    principal->alternar_maximizado();
    ASSERT_TRUE(esperar([&] { return !IsZoomed(v); }));
    principal->minimizar();
    ASSERT_TRUE(esperar([&] { return IsIconic(v) != FALSE; }));
    principal->presentar();
    ASSERT_TRUE(esperar([&] { return !IsIconic(v) && principal->visible(); }));

    // The taskbar entry follows the setting, shown or hidden.
    const std::uint64_t x11 = ventana_x11(v);
    principal->poner_en_barra_tareas(false);
    ASSERT_TRUE(esperar([&] { return (GetWindowLongPtrW(v, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0; }));
    EXPECT_TRUE(principal->visible());
    EXPECT_NE(en_linux(anfitrion(), "xprop -id " + hex(x11) + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"),
              std::string::npos);
    principal->poner_en_barra_tareas(true);
    ASSERT_TRUE(esperar([&] { return (GetWindowLongPtrW(v, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0; }));
    EXPECT_EQ(GetWindowLongPtrW(v, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(en_linux(anfitrion(), "xprop -id " + hex(x11) + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"),
              std::string::npos);

    // A close request (the window manager's, or Alt+F4) only hides it, as the shell wants.
    PostMessageW(v, WM_CLOSE, 0, 0);
    ASSERT_TRUE(esperar([&] { return !principal->visible(); }));
    EXPECT_TRUE(IsWindow(v));
    principal->presentar();
    EXPECT_TRUE(esperar([&] { return principal->visible(); }));
    principal->ocultar();
    EXPECT_TRUE(esperar([&] { return !principal->visible(); }));
}

TEST_F(VentanasWin32, LasEmergentesSeColocanPorLaFormulaEnElMonitor) {
    VentanaPrueba destino;
    ASSERT_TRUE(esperar([&] { return GetForegroundWindow() == destino.ventana(); }));
    auto isla = crear_ventana_isla(*app_);
    auto rescate = crear_ventana_rescate(*app_);
    ASSERT_TRUE(isla.ok() && rescate.ok());
    mostrar_como_el_motor(*app_, *isla.valor(), *rescate.valor());
    ASSERT_TRUE(esperar([&] { return isla.valor()->visible() && rescate.valor()->visible(); }));
    EXPECT_EQ(GetForegroundWindow(), destino.ventana());
    // Sized and placed in physical pixels of the monitor that holds them, at its scale.
    for (marco::Ventana* e : {isla.valor(), rescate.valor()}) {
        auto m = e->monitor();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->escala, escala_esperada());
        const Emergente cual = e == isla.valor() ? Emergente::Isla : Emergente::Rescate;
        const auto p = posicion_emergente(cual, *m);
        auto g = e->nativa().geometria();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->x, p.x) << e->etiqueta();
        EXPECT_EQ(g->y, p.y) << e->etiqueta();
        EXPECT_EQ(g->ancho, std::lround(definicion_emergente(cual).ancho * m->escala)) << e->etiqueta();
        EXPECT_EQ(g->alto, std::lround(definicion_emergente(cual).alto * m->escala)) << e->etiqueta();
        // Its view fills it, at the monitor's scale.
        auto vista = a_.registro->vista(e->etiqueta());
        ASSERT_TRUE(vista && !vista->areas.empty()) << e->etiqueta();
        EXPECT_EQ(vista->areas.back().right - vista->areas.back().left, g->ancho) << e->etiqueta();
        EXPECT_EQ(vista->areas.back().bottom - vista->areas.back().top, g->alto) << e->etiqueta();
        EXPECT_EQ(vista->escalas.back(), m->escala) << e->etiqueta();
    }
}

TEST_F(VentanasWin32, UnaEmergenteDejaElFocoEnElProgramaYQuedaEncima) {
    VentanaPrueba destino;
    ASSERT_TRUE(esperar([&] { return GetForegroundWindow() == destino.ventana(); }));
    const std::uint64_t x11_destino = ventana_x11(destino.ventana());
    ASSERT_NE(x11_destino, 0u);
    ASSERT_TRUE(esperar(
        [&] {
            return en_linux(anfitrion(), "xprop -root _NET_ACTIVE_WINDOW").find(hex(x11_destino)) != std::string::npos;
        },
        10000));

    auto isla = crear_ventana_isla(*app_);
    auto rescate = crear_ventana_rescate(*app_);
    ASSERT_TRUE(isla.ok() && rescate.ok());
    HWND v = reinterpret_cast<HWND>(inspeccionar(isla.valor()->nativa())->identificador());
    const LONG_PTR extendido = GetWindowLongPtrW(v, GWL_EXSTYLE);
    // Transparent by composition, not by layering, which would hide a web view.
    for (LONG_PTR bit : {LONG_PTR{WS_EX_NOACTIVATE}, LONG_PTR{WS_EX_TOPMOST}, LONG_PTR{WS_EX_TOOLWINDOW},
                         LONG_PTR{WS_EX_NOREDIRECTIONBITMAP}})
        EXPECT_EQ(extendido & bit, bit) << std::hex << extendido;
    EXPECT_EQ(extendido & (WS_EX_APPWINDOW | WS_EX_LAYERED), 0) << std::hex << extendido;
    EXPECT_EQ(GetWindowLongPtrW(v, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    // No child window that a click could focus: the view gets the mouse through the pop-up itself.
    EXPECT_EQ(GetWindow(v, GW_CHILD), nullptr);

    mostrar_como_el_motor(*app_, *isla.valor(), *rescate.valor());
    ASSERT_TRUE(esperar([&] { return isla.valor()->visible() && rescate.valor()->visible(); }));
    EXPECT_EQ(GetForegroundWindow(), destino.ventana());

    // A click on it does not take the focus either: not the window's, nor the field's in it.
    auto foco_del_destino = [&] {
        GUITHREADINFO hilo{};
        hilo.cbSize = sizeof hilo;
        return GetGUIThreadInfo(GetWindowThreadProcessId(destino.ventana(), nullptr), &hilo) ? hilo.hwndFocus : nullptr;
    };
    destino.enfocar(Destino::Edicion);
    ASSERT_TRUE(esperar([&] { return foco_del_destino() == destino.control(Destino::Edicion); }));
    auto g = isla.valor()->nativa().geometria();
    SetCursorPos(g->x + g->ancho / 2, g->y + g->alto / 2);
    INPUT clic[2] = {};
    clic[0].type = clic[1].type = INPUT_MOUSE;
    clic[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clic[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clic, sizeof(INPUT));
    // The press and the release reached the pop-up, which handed them to its view.
    auto raton_de_la_isla = [&] {
        auto vista = a_.registro->vista("isla");
        return vista ? vista->raton : std::vector<UINT>{};
    };
    ASSERT_TRUE(esperar([&] {
        const auto r = raton_de_la_isla();
        return std::find(r.begin(), r.end(), static_cast<UINT>(WM_LBUTTONUP)) != r.end();
    })) << raton_de_la_isla().size();
    const auto raton = raton_de_la_isla();
    EXPECT_NE(std::find(raton.begin(), raton.end(), static_cast<UINT>(WM_LBUTTONDOWN)), raton.end());
    EXPECT_EQ(GetForegroundWindow(), destino.ventana());
    EXPECT_EQ(foco_del_destino(), destino.control(Destino::Edicion));
    EXPECT_NE(en_linux(anfitrion(), "xprop -root _NET_ACTIVE_WINDOW").find(hex(x11_destino)), std::string::npos);

    auto delante = [](HWND arriba, HWND abajo) {
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (w == arriba) return true;
            if (w == abajo) return false;
        }
        return false;
    };
    EXPECT_TRUE(delante(v, destino.ventana()));
    // The target turns always-on-top itself and comes in front; the engine's "on top" puts the pop-up
    // back in front of it, still without taking the focus.
    SetForegroundWindow(destino.ventana());
    SetWindowPos(destino.ventana(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(esperar([&] { return delante(destino.ventana(), v); }));
    poner_encima(*isla.valor());
    ASSERT_TRUE(esperar([&] { return delante(v, destino.ventana()); }));
    pruebas::iterar_hasta(anfitrion(), [] { return false; }, 200);
    // In the X server's stacking (xwininfo lists the root's children top first), the window manager's
    // frame of the pop-up comes before the target's.
    const std::string pila = en_linux(anfitrion(), "xwininfo -root -children");
    const std::string marco_emergente = marco_x11(anfitrion(), ventana_x11(v));
    const std::string marco_destino = marco_x11(anfitrion(), x11_destino);
    const auto pos_emergente = pila.find(marco_emergente + " ");
    const auto pos_destino = pila.find(marco_destino + " ");
    ASSERT_NE(pos_emergente, std::string::npos) << marco_emergente << "\n" << pila;
    ASSERT_NE(pos_destino, std::string::npos) << marco_destino << "\n" << pila;
    EXPECT_LT(pos_emergente, pos_destino);
    EXPECT_EQ(GetForegroundWindow(), destino.ventana());
}

// The same at scale 1.25 (120 DPI), where the pop-ups sit further left and lower, in physical pixels.
TEST_F(VentanasWin32, UnaEmergenteSeColocaConLaEscalaDelMonitor) {
    if (escala_esperada() != 1.0) GTEST_SKIP() << "ya corre a otra escala";
    auto m = app_->crear_ventana(definicion_emergente(Emergente::Isla));
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m.valor()->monitor()->escala, 1.0) << "esta prueba empieza a la escala 1";
    std::pair<std::string, DWORD> hija;
    {
        PuntosPorPulgada ppp(120);
        ASSERT_TRUE(ppp.hecho());
        hija = correr_esta_prueba(L"VentanasWin32.LasEmergentesSeColocanPorLaFormulaEnElMonitor",
                                  L"SIBRA_ESCALA_ESPERADA=1.25");
    }
    EXPECT_EQ(hija.second, 0u) << hija.first;
    EXPECT_NE(hija.first.find("[  PASSED  ] 1 test"), std::string::npos) << hija.first;
    EXPECT_EQ(hija.first.find("SKIPPED"), std::string::npos) << hija.first;
}

}  // namespace
