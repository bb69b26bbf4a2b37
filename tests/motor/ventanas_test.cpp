// The engine's application handle over the recording web host: the main window it brings up after a
// dictation without sign-in takes its taskbar entry from the settings as they stand at each showing.
#include "motor/ventanas.hpp"

#include "apoyo/escritorio/anfitrion_falso.hpp"
#include "datos/carpeta_prueba.hpp"
#include "marco/aplicacion.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pruebas {
const marco::TablaRecursos& recursos_prueba();
}

namespace {

TEST(AplicacionEscritorio, LaPrincipalQueTraeElMotorSigueAlAjusteDeLaBarraDeTareas) {
    CarpetaPrueba carpeta;
    pruebas::AnfitrionFalso anfitrion;
    marco::ConfiguracionApp configuracion;
    marco::Aplicacion app(anfitrion, configuracion, pruebas::recursos_prueba());
    marco::DefinicionVentana d;
    d.etiqueta = "main";
    d.pagina = "/index.html";
    d.visible = false;
    ASSERT_TRUE(app.crear_ventana(d));
    pruebas::VentanaFalsa& principal = *anfitrion.ventana("main");
    AplicacionEscritorio motor(app, [] {}, [] {});

    struct Caso {
        const char* ajustes;  // preferencias.json as it is at this showing; null: no file
        const char* barra;
    };
    const Caso casos[] = {
        {nullptr, "barra no"},  // by default Sibra only lives in the tray
        {R"({"barra_tareas":true})", "barra si"},
        {R"({"barra_tareas":false})", "barra no"},  // changed while the program runs
    };
    std::vector<std::string> esperadas;
    for (const Caso& c : casos) {
        if (c.ajustes) escribir_todo(carpeta.archivo("preferencias.json"), c.ajustes);
        esperadas.insert(esperadas.end(), {c.barra, "presentar"});
        // From the engine's thread, as after a dictation without sign-in.
        std::thread([&motor] { motor.mostrar_principal(); }).join();
        const auto& hechas = principal.operaciones();
        ASSERT_TRUE(anfitrion.esperar([&] { return !hechas.empty() && hechas.back() == "presentar"; }));
        EXPECT_EQ(hechas, esperadas) << (c.ajustes ? c.ajustes : "sin ajustes");
        principal.ocultar();
        esperadas.push_back("ocultar");
    }
}

}  // namespace
