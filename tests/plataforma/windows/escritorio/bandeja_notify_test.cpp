#include "plataforma/bandeja.hpp"

#include "escritorio_prueba.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace {

// Pumps this (the UI) thread's messages until the condition holds or `ms` have passed.
bool bombear_hasta(const std::function<bool()>& condicion, int ms) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condicion()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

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
    EXPECT_EQ((*icono)->menu(), menu_de_prueba(false));

    // From another thread the call waits while this (the UI) thread pumps its messages.
    std::atomic<bool> hecho{false};
    std::thread otro([&] {
        EXPECT_TRUE((*icono)->poner_menu(menu_de_prueba(true)));
        hecho = true;
    });
    EXPECT_TRUE(bombear_hasta([&] { return hecho.load(); }, 10000));
    otro.join();
    EXPECT_EQ((*icono)->menu(), menu_de_prueba(true));

    EXPECT_TRUE((*icono)->elegir("reciente-0"));
    EXPECT_FALSE((*icono)->elegir("apagada"));
    EXPECT_FALSE((*icono)->elegir("sep"));
    EXPECT_FALSE((*icono)->elegir("no-existe"));
    EXPECT_EQ(elegidos, std::vector<std::string>{"reciente-0"});
}


struct Acople {
    int ancho = 0, alto = 0, x = 0, y = 0;
};

// In `xwininfo -root -tree`: a window of wine's (class explorer.exe) nested below trayer's panel (the
// window whose class is trayer; the window manager may have put it in a frame of its own), with its
// size and its place on the root window.
std::optional<Acople> acople_en_trayer(const std::string& arbol) {
    std::istringstream lineas(arbol);
    std::string l;
    std::size_t sangria_trayer = std::string::npos;
    while (std::getline(lineas, l)) {
        const std::size_t sangria = l.find_first_not_of(' ');
        if (sangria == std::string::npos) continue;
        if (l.find("\"trayer\")") != std::string::npos) {
            sangria_trayer = sangria;
            continue;
        }
        if (sangria_trayer == std::string::npos) continue;
        if (sangria <= sangria_trayer) {
            sangria_trayer = std::string::npos;
            continue;
        }
        if (l.find("\"explorer.exe\")") == std::string::npos) continue;
        Acople a;
        const std::size_t geometria = l.find(")  ");
        if (geometria == std::string::npos) continue;
        int rx = 0, ry = 0;
        if (std::sscanf(l.c_str() + geometria + 3, "%dx%d+%d+%d +%d+%d", &a.ancho, &a.alto, &rx, &ry, &a.x, &a.y) == 6)
            return a;
    }
    return std::nullopt;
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

    // Where the icon sits inside trayer, from the X window tree, asked for again until it docks.
    const std::string arbol = nombre_temporal("arbol");
    const std::wstring arbol_z = ruta_z(arbol);
    std::optional<Acople> acople;
    bool hay_trayer = true;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!acople && hay_trayer && std::chrono::steady_clock::now() < fin) {
        DeleteFileW(arbol_z.c_str());
        ASSERT_TRUE(correr_en_linux("{ command -v trayer >/dev/null || echo sin-trayer; xwininfo -root -tree; } > " +
                                    arbol + ".tmp; mv " + arbol + ".tmp " + arbol));
        ASSERT_TRUE(bombear_hasta([&] { return tamano_archivo(arbol_z) > 0; }, 10000));
        const std::string visto = leer_archivo(arbol_z);
        hay_trayer = !visto.starts_with("sin-trayer");
        acople = acople_en_trayer(visto);
        if (!acople) bombear_hasta([] { return false; }, 200);
    }
    DeleteFileW(arbol_z.c_str());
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
