#include "plataforma/bandeja.hpp"
#include "plataforma/fabrica.hpp"

#include "escritorio_prueba.hpp"
#include "plataforma/inspeccion.hpp"

#include <gtest/gtest.h>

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
    while (!hecho) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    otro.join();
    EXPECT_EQ(inspeccionar(**icono)->menu(), menu_de_prueba(true));

    EXPECT_TRUE(inspeccionar(**icono)->elegir("reciente-0"));
    EXPECT_FALSE(inspeccionar(**icono)->elegir("apagada"));
    EXPECT_FALSE(inspeccionar(**icono)->elegir("sep"));
    EXPECT_FALSE(inspeccionar(**icono)->elegir("no-existe"));
    EXPECT_EQ(elegidos, std::vector<std::string>{"reciente-0"});
}

}  // namespace
