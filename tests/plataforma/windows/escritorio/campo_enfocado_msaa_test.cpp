#include "plataforma/windows/campo_enfocado_msaa.hpp"

#include "escritorio_prueba.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CampoEnfocadoMsaa, DiceQueCampoTieneElFocoYLeeSuTextoSalvoElDeUnaContrasena) {
    SALTAR_SIN_ESCRITORIO();
    VentanaPrueba ventana;
    auto campo = crear_campo_enfocado_msaa();
    ASSERT_TRUE(campo) << campo.error();
    ventana.poner_texto(VentanaPrueba::Edicion, L"texto pegado ñ 😀");
    ventana.poner_texto(VentanaPrueba::Multilinea, L"línea 1\r\nlínea 2");
    ventana.poner_texto(VentanaPrueba::SoloLectura, L"solo lectura");
    ventana.poner_texto(VentanaPrueba::Contrasena, L"secreto");
    struct Caso {
        VentanaPrueba::Control control;
        TipoCampo tipo;
        bool solo_lectura;
        std::optional<std::string> texto;
    };
    const Caso casos[] = {
        {VentanaPrueba::Edicion, TipoCampo::Edicion, false, "texto pegado ñ 😀"},
        {VentanaPrueba::Multilinea, TipoCampo::Edicion, false, "línea 1\r\nlínea 2"},
        {VentanaPrueba::SoloLectura, TipoCampo::Edicion, true, "solo lectura"},
        {VentanaPrueba::Contrasena, TipoCampo::Contrasena, false, std::nullopt},
    };
    std::set<std::string> identidades;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.control);
        ventana.enfocar(caso.control);
        ASSERT_TRUE(esperar_hasta([&] { return GetForegroundWindow() == ventana.ventana(); }));
        auto d = (*campo)->consultar(true, 1000);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->tipo, caso.tipo);
        EXPECT_TRUE(d->interfaz_edicion);
        EXPECT_EQ(d->solo_lectura, caso.solo_lectura);
        EXPECT_EQ(d->texto, caso.texto);
        identidades.insert(d->identidad);
        // Without the text asked for, none is read.
        auto sin_texto = (*campo)->consultar(false, 1000);
        ASSERT_TRUE(sin_texto);
        EXPECT_FALSE(sin_texto->texto);
        EXPECT_EQ(sin_texto->identidad, d->identidad);
    }
    EXPECT_EQ(identidades.size(), 4u);
}

}  // namespace
