// The floating window of sibra.exe (a test build, with the views that load nothing) clicked on the X
// display while a program of its own has the focus: the focus stays in that program, for Win32 and for
// the window manager alike.
#include "apoyo_windows.hpp"
#include "escritorio/escritorio_prueba.hpp"
#include "plataforma/inspeccion.hpp"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>

namespace {

// The last left-button release the system saw, from a low-level hook of this thread.
std::atomic<bool> soltado{false};
std::atomic<long> soltado_x{0}, soltado_y{0};

LRESULT CALLBACK al_raton(int codigo, WPARAM wp, LPARAM lp) {
    if (codigo == HC_ACTION && wp == WM_LBUTTONUP) {
        const auto* r = reinterpret_cast<const MSLLHOOKSTRUCT*>(lp);
        soltado_x = r->pt.x;
        soltado_y = r->pt.y;
        soltado = true;
    }
    return CallNextHookEx(nullptr, codigo, wp, lp);
}

// The shown floating window of sibra.exe: a window of its class that never takes the focus, at the top
// edge of the screen.
HWND isla_visible() {
    struct Busqueda {
        HWND encontrada = nullptr;
    } b;
    EnumWindows(
        [](HWND v, LPARAM lp) -> BOOL {
            wchar_t clase[64] = L"";
            GetClassNameW(v, clase, 64);
            RECT r{};
            if (std::wstring(clase) == L"SibraVentanaWeb" && IsWindowVisible(v) &&
                (GetWindowLongPtrW(v, GWL_EXSTYLE) & WS_EX_NOACTIVATE) && GetWindowRect(v, &r) && r.top == 0) {
                reinterpret_cast<Busqueda*>(lp)->encontrada = v;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&b));
    return b.encontrada;
}

// What a command of the Linux side printed.
std::string en_linux(const std::string& orden) {
    return salida_de_linux(orden, [](const std::function<bool()>& condicion, int ms) {
        return esperar_hasta([&] { return condicion(); }, ms);
    });
}

HWND foco_de(HWND ventana) {
    GUITHREADINFO hilo{};
    hilo.cbSize = sizeof hilo;
    return GetGUIThreadInfo(GetWindowThreadProcessId(ventana, nullptr), &hilo) ? hilo.hwndFocus : nullptr;
}

TEST(EmergentesExe, UnClicEnLaIslaDejaElFocoEnElProgramaDondeSeDicta) {
    if (!SIBRA_PRUEBAS_PROGRAMA)
        GTEST_SKIP() << "sin -DSIBRA_AJUSTES_DE_PRUEBA=ON el programa no tiene vista de prueba";
    SALTAR_SIN_ESCRITORIO();
    const EntornoVistaPrueba entorno;
    const CarpetaJose& perfil = entorno.perfil();

    VentanaOtroProceso destino;
    ASSERT_TRUE(destino.lista());
    ASSERT_TRUE(destino.traer_al_frente(Destino::Edicion));
    const auto x11_destino = reinterpret_cast<std::uintptr_t>(GetPropW(destino.ventana(), L"__wine_x11_whole_window"));
    ASSERT_NE(x11_destino, 0u);

    // A first run greets the user in the floating window, which comes up without the focus. The run's
    // mark is in the user's application data folder (the system's, not APPDATA's): this run is a first.
    PWSTR datos = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &datos)));
    const fs::path saludado = fs::path(datos) / L"app.telmora.escritorio" / L"saludado";
    CoTaskMemFree(datos);
    std::error_code ec;
    fs::remove(saludado, ec);
    const fs::path salida = perfil.raiz() / "salida.txt";
    Hijo sibra(SIBRA_EJECUTABLE, entre_comillas(SIBRA_EJECUTABLE), salida);
    ASSERT_TRUE(sibra.empezado());
    HWND isla = nullptr;
    ASSERT_TRUE(esperar_hasta([&] { return (isla = isla_visible()) != nullptr; }, 60000)) << leer_todo(salida);
    // Wine's window for the tray icon, mapped meanwhile, may have taken the X focus (a docking artefact
    // of wine's): the target comes back in front before the click.
    if (GetForegroundWindow() != destino.ventana()) {
        ASSERT_TRUE(destino.traer_al_frente(Destino::Edicion));
    }
    ASSERT_TRUE(IsWindowVisible(isla)) << "el saludo terminó antes del clic";
    ASSERT_EQ(foco_de(destino.ventana()), destino.control(Destino::Edicion));

    // Clicked on the X display, as the user would, while the greeting shows.
    HHOOK gancho = SetWindowsHookExW(WH_MOUSE_LL, al_raton, GetModuleHandleW(nullptr), 0);
    ASSERT_TRUE(gancho);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(isla, &r));
    const POINT centro{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_TRUE(
        correr_en_linux("xdotool mousemove " + std::to_string(centro.x) + " " + std::to_string(centro.y) + " click 1"));
    const bool visto = bombear_hasta([] { return soltado.load(); }, 10000);
    UnhookWindowsHookEx(gancho);
    ASSERT_TRUE(visto) << "el clic no llegó";
    EXPECT_EQ(soltado_x.load(), centro.x);
    EXPECT_EQ(soltado_y.load(), centro.y);
    EXPECT_EQ(WindowFromPoint(centro), isla) << "el clic cayó fuera de la isla";
    // The greeting ends and the window hides: by then the program has long taken the click.
    EXPECT_TRUE(esperar_hasta([&] { return !IsWindowVisible(isla); }, 15000));

    EXPECT_EQ(GetForegroundWindow(), destino.ventana());
    EXPECT_EQ(foco_de(destino.ventana()), destino.control(Destino::Edicion));
    EXPECT_NE(en_linux("xprop -root _NET_ACTIVE_WINDOW").find(hex(x11_destino)), std::string::npos);

    auto salir = pedir_a_instancia("menu salir");
    ASSERT_TRUE(salir.ok()) << salir.error();
    EXPECT_EQ(sibra.esperar(30000), 0u) << leer_todo(salida);
}

}  // namespace
