#include "plataforma/linux/portapapeles_x11.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apoyo/ventana_texto_cliente.hpp"
#include "plataforma/linux/x11_hilos.hpp"

namespace {

ContenidoPortapapeles de_texto(const std::string& texto) {
    ContenidoPortapapeles c;
    c.formatos.push_back({"UTF8_STRING", texto});
    return c;
}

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

namespace {

// Reads what `lector` sees until it is `texto`, a little over a second apart: every read is a fetch,
// and the restore waits for the fetches to stop.
bool llega(Portapapeles& lector, const std::string& texto, std::string& visto) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (std::chrono::steady_clock::now() < fin) {
        visto = lector.leer().valor_o("(nada)");
        if (visto == texto) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    return false;
}

}  // namespace

// After a paste the displaced text goes back only once the target has stopped asking; a newer
// paste before that takes the pending restore over, so the user's own text comes back, not ours.
TEST(PortapapelesX11, LaRestauracionEsperaAlDestinoYUnPegadoNuevoLaHereda) {
    auto nuestro = nuevo(), destino = nuevo(), usuario = nuevo();
    ASSERT_TRUE(nuestro && destino && usuario);
    ASSERT_TRUE(usuario->escribir("lo del usuario").ok());
    ASSERT_EQ(nuestro->leer().valor_o("?"), "lo del usuario");

    ASSERT_TRUE(nuestro->escribir("primer dictado").ok());
    const auto antes = nuestro->entregas();
    nuestro->restaurar_tras_pegado(antes, de_texto("lo del usuario"), 140);
    // The target fetches and keeps asking for a while: it is served our text all along.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(destino->leer().valor_o("?"), "primer dictado");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    auto pendiente = nuestro->retomar_restauracion();
    ASSERT_TRUE(pendiente && !pendiente->vacio());
    EXPECT_EQ(pendiente->formatos.at(0).datos, "lo del usuario");
    ASSERT_TRUE(nuestro->escribir("segundo dictado").ok());
    nuestro->restaurar_tras_pegado(nuestro->entregas(), std::move(*pendiente), 140);
    EXPECT_EQ(destino->leer().valor_o("?"), "segundo dictado");
    std::string visto;
    EXPECT_TRUE(llega(*destino, "lo del usuario", visto)) << visto;
    EXPECT_FALSE(nuestro->retomar_restauracion());

    // A copy the user makes meanwhile stays: the restore gives way.
    ASSERT_TRUE(nuestro->escribir("tercer dictado").ok());
    nuestro->restaurar_tras_pegado(nuestro->entregas(), de_texto("lo del usuario"), 140);
    ASSERT_TRUE(usuario->escribir("copia nueva").ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(destino->leer().valor_o("?"), "copia nueva");
}

// xterm pastes PRIMARY: the text is offered there too, and let go with the restore.
TEST(PortapapelesX11, OfreceLaSeleccionHastaLaRestauracion) {
    auto nuestro = nuevo(), destino = nuevo();
    ASSERT_TRUE(nuestro && destino);
    ASSERT_TRUE(nuestro->escribir("dictado").ok());
    ASSERT_TRUE(nuestro->escribir_seleccion("dictado").ok());
    EXPECT_EQ(destino->leer_seleccion_primaria().valor_o("?"), "dictado");
    nuestro->restaurar_tras_pegado(nuestro->entregas(), {}, 140);
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (destino->leer_seleccion_primaria().ok() && std::chrono::steady_clock::now() < fin)
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(destino->leer_seleccion_primaria().ok());
}
