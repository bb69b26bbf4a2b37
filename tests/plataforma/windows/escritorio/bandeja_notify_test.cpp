#include "plataforma/bandeja.hpp"
#include "plataforma/fabrica.hpp"

#include "escritorio_prueba.hpp"
#include "plataforma/inspeccion.hpp"

#include <gtest/gtest.h>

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


// The icon docks in the session's XEmbed tray (trayer): seen from X11, a window of wine's is inside
// trayer's. A right click there opens the menu, and a left click on an item runs its action.
TEST(BandejaNotify, SeAcoplaEnLaBandejaYUnClicEnElMenuEligeLaEntrada) {
    SALTAR_SIN_ESCRITORIO();
    if (!correr_en_linux("true")) GTEST_SKIP() << "sin /bin/sh";
    OpcionesBandeja o;
    o.id = "sibra";
    o.titulo = "Sibra";
    o.icono_lado = 16;
    o.icono_rgba.assign(16 * 16 * 4, 0xC0);
    std::vector<std::string> elegidos;
    auto icono = crear_icono_bandeja(o, menu_de_prueba(false), [&](const std::string& id) { elegidos.push_back(id); });
    ASSERT_TRUE(icono) << icono.error();

    bool hay_trayer = true;
    const std::optional<Acople> acople = esperar_acople_en_trayer(&hay_trayer);
    if (!hay_trayer) GTEST_SKIP() << "la sesión no tiene trayer";
    ASSERT_TRUE(acople) << "el icono no se acopló en trayer";
    const int ancho = acople->ancho, alto = acople->alto, x = acople->x, y = acople->y;
    EXPECT_GT(ancho, 0);
    EXPECT_GT(alto, 0);

    // The menu is a window of this thread's, shown by TrackPopupMenu inside the click's message: it
    // is looked for from another thread, and its item clicked where Windows says the item is.
    std::atomic<bool> clic_en_entrada{false};
    std::thread menu([&] {
        HWND ventana_menu = nullptr;
        if (!esperar_hasta([&] { return (ventana_menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(ventana_menu); },
                           10000))
            return;
        DWORD_PTR hmenu = 0;
        SendMessageTimeoutW(ventana_menu, MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 2000, &hmenu);
        RECT r{};
        // Item 1: "reciente-0".
        if (!hmenu || !GetMenuItemRect(ventana_menu, reinterpret_cast<HMENU>(hmenu), 1, &r)) return;
        clic_en_entrada = correr_en_linux("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
                                          std::to_string((r.top + r.bottom) / 2) + " sleep 0.2 click 1");
    });
    const bool clic_en_icono = correr_en_linux("xdotool mousemove " + std::to_string(x + ancho / 2) + " " +
                                               std::to_string(y + alto / 2) + " sleep 0.2 click 3");
    const bool elegido = clic_en_icono && bombear_hasta([&] { return !elegidos.empty(); }, 15000);
    menu.join();
    EXPECT_TRUE(clic_en_icono);
    EXPECT_TRUE(clic_en_entrada);
    ASSERT_TRUE(elegido);
    EXPECT_EQ(elegidos, std::vector<std::string>{"reciente-0"});
}

}  // namespace
