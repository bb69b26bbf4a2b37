#include "escritorio_prueba.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/icono_bandeja.hpp"
#include "plataforma/inspeccion.hpp"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

namespace {

std::vector<EntradaMenu> menu_de_prueba(bool marcada) {
    using T = EntradaMenu::Tipo;
    return {
        {T::Elemento, "abrir", "Abrir Sibra", true, false},
        {T::Elemento, "reciente-0", "«Hola & adiós» ñ 😀", true, false},
        {T::Separador, "sep", "", true, false},
        {T::Casilla, "arranque", "Arrancar con Windows", true, marcada},
        {T::Elemento, "apagada", "No disponible", false, false},
    };
}

TEST(BandejaNotify, ElMenuSeLeeComoSePusoYSoloLoActivoSeElige) {
    SALTAR_SIN_ESCRITORIO();
    OpcionesBandeja o;
    o.id = "sibra";
    o.titulo = "Sibra – dictado";
    o.icono_lado = 16;
    o.icono_rgba.assign(16 * 16 * 4, 0xC0);
    std::vector<std::string> elegidos;
    auto icono = crear_icono_bandeja(o, menu_de_prueba(false), [&](const std::string& id) { elegidos.push_back(id); });
    ASSERT_TRUE(icono) << icono.error();
    EXPECT_EQ(inspeccionar(**icono)->menu(), menu_de_prueba(false));

    // From another thread the call waits while this (the UI) thread pumps its messages.
    std::atomic<bool> hecho{false};
    std::thread otro([&] {
        EXPECT_TRUE((*icono)->poner_menu(menu_de_prueba(true)));
        hecho = true;
    });
    EXPECT_TRUE(bombear_hasta([&] { return hecho.load(); }, 10000));
    otro.join();
    EXPECT_EQ(inspeccionar(**icono)->menu(), menu_de_prueba(true));

    EXPECT_TRUE(inspeccionar(**icono)->elegir("reciente-0"));
    EXPECT_FALSE(inspeccionar(**icono)->elegir("apagada"));
    EXPECT_FALSE(inspeccionar(**icono)->elegir("sep"));
    EXPECT_FALSE(inspeccionar(**icono)->elegir("no-existe"));
    EXPECT_EQ(elegidos, std::vector<std::string>{"reciente-0"});
}


// A right click on the docked icon opens its menu; while it is open `mientras_abierto` runs on another
// thread, then a left click chooses the menu's item number `item` where Windows says it is. False when
// some step could not be done.
bool elegir_con_el_raton(const Acople& acople, int item, const std::function<void()>& mientras_abierto = {}) {
    std::atomic<bool> clic_en_entrada{false};
    // The menu is a window of this thread's, shown by TrackPopupMenu inside the click's message: it
    // is looked for from another thread, and its item clicked where Windows says the item is.
    std::thread menu([&] {
        HWND ventana_menu = nullptr;
        if (!esperar_hasta(
                [&] { return (ventana_menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(ventana_menu); },
                10000))
            return;
        if (mientras_abierto) mientras_abierto();
        DWORD_PTR hmenu = 0;
        SendMessageTimeoutW(ventana_menu, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 2000, &hmenu);
        RECT r{};
        if (!hmenu || !GetMenuItemRect(ventana_menu, reinterpret_cast<HMENU>(hmenu), item, &r)) return;
        clic_en_entrada = correr_en_linux("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
                                          std::to_string((r.top + r.bottom) / 2) + " sleep 0.2 click 1");
    });
    const bool clic_en_icono = correr_en_linux("xdotool mousemove " + std::to_string(acople.x + acople.ancho / 2) +
                                               " " + std::to_string(acople.y + acople.alto / 2) + " sleep 0.2 click 3");
    if (!clic_en_icono) {
        menu.join();
        return false;
    }
    // The menu's modal loop runs inside this thread's messages until the item is clicked.
    bombear_hasta([&] { return clic_en_entrada.load(); }, 15000);
    menu.join();
    return clic_en_entrada;
}

OpcionesBandeja opciones_de_prueba() {
    OpcionesBandeja o;
    o.id = "sibra";
    o.titulo = "Sibra";
    o.icono_lado = 16;
    o.icono_rgba.assign(16 * 16 * 4, 0xC0);
    return o;
}

// The icon docks in the session's XEmbed tray (trayer): seen from X11, a window of wine's is inside
// trayer's. A right click there opens the menu, and a left click on an item runs its action. A menu set
// while the menu is open changes nothing of what is shown or chosen, and applies once it closes.
TEST(BandejaNotify, SeAcoplaEnLaBandejaYUnClicEnElMenuEligeLaEntrada) {
    SALTAR_SIN_ESCRITORIO();
    if (!correr_en_linux("true")) GTEST_SKIP() << "sin /bin/sh";
    std::vector<std::string> elegidos;
    auto icono = crear_icono_bandeja(opciones_de_prueba(), menu_de_prueba(false),
                                     [&](const std::string& id) { elegidos.push_back(id); });
    ASSERT_TRUE(icono) << icono.error();

    bool hay_trayer = true;
    const std::optional<Acople> acople = esperar_acople_en_trayer(&hay_trayer);
    if (!hay_trayer) GTEST_SKIP() << "la sesión no tiene trayer";
    ASSERT_TRUE(acople) << "el icono no se acopló en trayer";
    EXPECT_GT(acople->ancho, 0);
    EXPECT_GT(acople->alto, 0);

    auto otro = menu_de_prueba(true);
    otro[1].id = "reciente-nuevo";
    otro[1].texto = "Otro dictado";
    bool puesto = false;
    // Item 1: "reciente-0".
    ASSERT_TRUE(elegir_con_el_raton(*acople, 1, [&] { puesto = (*icono)->poner_menu(otro).ok(); }));
    ASSERT_TRUE(bombear_hasta([&] { return !elegidos.empty(); }, 15000));
    EXPECT_TRUE(puesto);
    EXPECT_EQ(elegidos, std::vector<std::string>{"reciente-0"});
    EXPECT_EQ(inspeccionar(**icono)->menu(), otro);
}

// Explorer restarting takes every icon away, and the new taskbar broadcasts "TaskbarCreated" to the
// top-level windows: the icon docks again and its menu works.
TEST(BandejaNotify, TrasTaskbarCreatedElIconoVuelveYSuMenuFunciona) {
    SALTAR_SIN_ESCRITORIO();
    if (!correr_en_linux("true")) GTEST_SKIP() << "sin /bin/sh";
    std::vector<std::string> elegidos;
    auto icono = crear_icono_bandeja(opciones_de_prueba(), menu_de_prueba(false),
                                     [&](const std::string& id) { elegidos.push_back(id); });
    ASSERT_TRUE(icono) << icono.error();
    bool hay_trayer = true;
    ASSERT_TRUE(esperar_acople_en_trayer(&hay_trayer) || !hay_trayer) << "el icono no se acopló en trayer";
    if (!hay_trayer) GTEST_SKIP() << "la sesión no tiene trayer";

    // A top-level window (FindWindow does not see message-only ones), hidden.
    HWND ventana = FindWindowW(L"SibraBandeja", nullptr);
    ASSERT_TRUE(ventana);
    EXPECT_FALSE(IsWindowVisible(ventana));
    NOTIFYICONDATAW datos{};
    datos.cbSize = sizeof datos;
    datos.hWnd = ventana;
    datos.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &datos));
    ASSERT_TRUE(esperar_sin_acople_en_trayer(20000)) << "el icono quitado sigue acoplado";

    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0));
    const std::optional<Acople> acople = esperar_acople_en_trayer(&hay_trayer);
    ASSERT_TRUE(acople) << "tras TaskbarCreated el icono no volvió";
    ASSERT_TRUE(elegir_con_el_raton(*acople, 0));
    ASSERT_TRUE(bombear_hasta([&] { return !elegidos.empty(); }, 15000));
    EXPECT_EQ(elegidos, std::vector<std::string>{"abrir"});
}

}  // namespace
