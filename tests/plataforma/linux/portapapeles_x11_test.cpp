#include "plataforma/linux/portapapeles_x11.hpp"

#include <gtest/gtest.h>

#include "apoyo/ventana_texto_cliente.hpp"
#include "plataforma/linux/x11_hilos.hpp"

namespace {

std::unique_ptr<Portapapeles> nuevo() {
    auto p = crear_portapapeles_x11();
    EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
    return p.ok() ? std::move(p.valor()) : nullptr;
}

}  // namespace

// Two clipboards of our own stand for two programs: each reads what the other owns, and ownership
// moves to whoever wrote last.
TEST(PortapapelesX11, PasaTextoUnicodeGrandeEntreDuenosYCambiaDeDueno) {
    auto a = nuevo(), b = nuevo();
    ASSERT_TRUE(a && b);
    std::string grande;
    while (grande.size() < 300'000) grande += "Ñandú ✓ 😀 línea\r\n";  // above 256 KiB
    for (const std::string& texto : {std::string("Grüße, niño: ¿qué tal? 😀\r\nfin"), grande}) {
        ASSERT_TRUE(a->escribir(texto).ok());
        auto leido = b->leer();
        ASSERT_TRUE(leido.ok()) << leido.error();
        EXPECT_EQ(leido.valor(), texto);
    }
    ASSERT_TRUE(b->escribir("de b").ok());
    auto leido = a->leer();
    ASSERT_TRUE(leido.ok()) << leido.error();
    EXPECT_EQ(leido.valor(), "de b");
    EXPECT_EQ(b->leer().valor_o("?"), "de b");
}

// The user's selection comes from another program's PRIMARY; with nothing selected there is none.
TEST(PortapapelesX11, LeeLaSeleccionDeOtroPrograma) {
    VentanaTexto v("entrada", {"--inicial=  una palabra  "});
    ASSERT_TRUE(v.lista());
    auto p = nuevo();
    ASSERT_TRUE(p);
    ASSERT_TRUE(v.orden("seleccionar"));
    auto s = p->leer_seleccion_primaria();
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s.valor(), "  una palabra  ");
    ASSERT_TRUE(v.orden("deseleccionar"));
    EXPECT_FALSE(p->leer_seleccion_primaria().ok());
}
