#include "plataforma/windows/campo_enfocado_msaa.hpp"

#include "escritorio_prueba.hpp"
#include "plataforma/windows/campo_enfocado_uia.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>

namespace {

// The chain the program uses: UI Automation, then Active Accessibility.
std::unique_ptr<CampoEnfocado> cadena_del_programa() {
    OpcionesCampoUia o;
    auto msaa = crear_campo_enfocado_msaa();
    o.respaldo = std::move(msaa.valor());
    return std::move(crear_campo_enfocado_uia(std::move(o)).valor());
}

void comprobar_campos(Destino& ventana, CampoEnfocado& campo) {
    ventana.poner_texto(Destino::Edicion, L"texto pegado ñ 😀");
    ventana.poner_texto(Destino::Multilinea, L"línea 1\r\nlínea 2");
    ventana.poner_texto(Destino::SoloLectura, L"solo lectura");
    ventana.poner_texto(Destino::Contrasena, L"secreto");
    struct Caso {
        Destino::Control control;
        TipoCampo tipo;
        bool solo_lectura;
        std::optional<std::string> texto;
    };
    const Caso casos[] = {
        {Destino::Edicion, TipoCampo::Edicion, false, "texto pegado ñ 😀"},
        {Destino::Multilinea, TipoCampo::Edicion, false, "línea 1\r\nlínea 2"},
        {Destino::SoloLectura, TipoCampo::Edicion, true, "solo lectura"},
        {Destino::Contrasena, TipoCampo::Contrasena, false, std::nullopt},
    };
    std::set<std::string> identidades;
    const std::string pid = std::to_string(ventana.pid()) + ":";
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.control);
        ASSERT_TRUE(ventana.traer_al_frente(caso.control));
        auto d = campo.consultar(true, 1000);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->tipo, caso.tipo);
        EXPECT_TRUE(d->interfaz_edicion);
        EXPECT_EQ(d->solo_lectura, caso.solo_lectura);
        EXPECT_EQ(d->texto, caso.texto);
        EXPECT_TRUE(d->identidad.starts_with(pid)) << d->identidad;
        identidades.insert(d->identidad);
        // Without the text asked for, none is read.
        auto sin_texto = campo.consultar(false, 1000);
        ASSERT_TRUE(sin_texto);
        EXPECT_FALSE(sin_texto->texto);
        EXPECT_EQ(sin_texto->identidad, d->identidad);
    }
    EXPECT_EQ(identidades.size(), 4u);
}

TEST(CampoEnfocadoMsaa, DiceQueCampoTieneElFocoYLeeSuTextoSalvoElDeUnaContrasena) {
    SALTAR_SIN_ESCRITORIO();
    auto campo = crear_campo_enfocado_msaa();
    ASSERT_TRUE(campo) << campo.error();
    VentanaPrueba propia;
    comprobar_campos(propia, **campo);
    VentanaOtroProceso otra;
    ASSERT_TRUE(otra.lista());
    comprobar_campos(otra, **campo);
}

// Wine has no UI Automation object to give (class not registered): the program's chain answers
// through Active Accessibility, for a window of this process and of another alike. Where a system
// does give one, the same answers must come from it.
TEST(CampoEnfocadoWindows, LaCadenaDelProgramaDaLasMismasRespuestas) {
    SALTAR_SIN_ESCRITORIO();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    detalle::uia::Automatizacion* a = nullptr;
    const HRESULT hr = CoCreateInstance(detalle::uia::CLSID_AUTOMATIZACION, nullptr, CLSCTX_INPROC_SERVER,
                                        detalle::uia::IID_AUTOMATIZACION, reinterpret_cast<void**>(&a));
    std::printf("UI Automation del sistema: %08lx\n", static_cast<unsigned long>(hr));
    if (a) a->Release();
    auto campo = cadena_del_programa();
    VentanaPrueba propia;
    comprobar_campos(propia, *campo);
    VentanaOtroProceso otra;
    ASSERT_TRUE(otra.lista());
    comprobar_campos(otra, *campo);
}

}  // namespace
