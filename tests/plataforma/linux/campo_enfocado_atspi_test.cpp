#include "plataforma/linux/campo_enfocado_atspi.hpp"

// clang-format off
#include <gtest/gtest.h>  // ahead of the X11 headers: Xlib's None macro breaks gtest's own
// clang-format on

#include "apoyo/ventana_texto_cliente.hpp"
#include "plataforma/linux/x11_hilos.hpp"

#include <chrono>
#include <thread>

namespace {

// The first query of a freshly started program may come before its accessible tree is up.
std::optional<DatosCampo> consultar_cuando_este(CampoEnfocado& c, const std::string& identidad_anterior = "") {
    auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        auto d = c.consultar(true, 8000);
        if ((d && d->identidad != identidad_anterior) || std::chrono::steady_clock::now() > fin) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::unique_ptr<CampoEnfocado> nuevo() {
    auto c = crear_campo_enfocado_atspi();
    return c.ok() ? std::move(c.valor()) : nullptr;
}

}  // namespace

TEST(CampoEnfocadoAtspi, DescribeCadaClaseDeCampo) {
    struct Caso {
        const char* campo;
        TipoCampo tipo;
        bool solo_lectura;
        std::optional<std::string> texto;
    } casos[] = {
        {"entrada", TipoCampo::Edicion, false, "uno dos"},
        {"vista", TipoCampo::Edicion, false, "uno dos"},
        {"solo-lectura", TipoCampo::Edicion, true, "uno dos"},
        {"contrasena", TipoCampo::Contrasena, false, std::nullopt},
        {"boton", TipoCampo::Otro, false, std::nullopt},
    };
    auto campo = nuevo();
    ASSERT_TRUE(campo);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.campo);
        VentanaTexto v(c.campo, {"--inicial=uno dos"});
        ASSERT_TRUE(v.lista());
        auto d = consultar_cuando_este(*campo);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->tipo, c.tipo);
        EXPECT_EQ(d->solo_lectura, c.solo_lectura);
        if (c.tipo != TipoCampo::Otro) {
            EXPECT_EQ(d->texto, c.texto);
        }
        EXPECT_FALSE(d->identidad.empty());
    }
}

TEST(CampoEnfocadoAtspi, OtroCampoTieneOtraIdentidad) {
    auto campo = nuevo();
    ASSERT_TRUE(campo);
    VentanaTexto v("entrada");
    ASSERT_TRUE(v.lista());
    auto a = consultar_cuando_este(*campo);
    ASSERT_TRUE(a);
    EXPECT_EQ(campo->consultar(false, 0).value_or(DatosCampo{}).identidad, a->identidad);
    ASSERT_TRUE(v.orden("enfocar vista"));
    auto b = consultar_cuando_este(*campo, a->identidad);
    ASSERT_TRUE(b);
    EXPECT_NE(b->identidad, a->identidad);
}

// A program that stops answering costs one short time-out, and later queries work again.
TEST(CampoEnfocadoAtspi, ProgramaColgadoEsDesconocidoEnSeguida) {
    auto campo = nuevo();
    ASSERT_TRUE(campo);
    VentanaTexto v("entrada", {"--inicial=vivo"});
    ASSERT_TRUE(v.lista());
    ASSERT_TRUE(consultar_cuando_este(*campo));
    ASSERT_TRUE(v.orden("colgar 4000"));
    for (int k = 0; k < 2; ++k) {
        auto inicio = std::chrono::steady_clock::now();
        EXPECT_FALSE(campo->consultar(true, 8000));
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1500));
    }
    auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<DatosCampo> d;
    while (!d && std::chrono::steady_clock::now() < fin) d = campo->consultar(true, 8000);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->texto, "vivo");
}
