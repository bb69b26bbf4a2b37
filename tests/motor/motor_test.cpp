#include "motor/motor.hpp"

#include "apoyo/motor/falsos_motor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

namespace {

using E = EventoAtajo;
using Lineas = std::vector<std::string>;

class Motor_ : public ::testing::Test {
protected:
    void SetUp() override {
        b.arrancar();
        b.diario.limpiar();
    }
    Lineas tomar() {
        Lineas l = b.diario.lineas;
        b.diario.limpiar();
        return l;
    }
    // Push-to-talk from now: a press, 300 ms, the release; the request is then in flight.
    void dictar() {
        b.tecla(E::ComboAbajo);
        b.pasar(300);
        b.tecla(E::ComboArriba);
    }
    BancoMotor b;
};

TEST_F(Motor_, PulsarParaHablar) {
    b.tecla(E::ComboAbajo);
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] 1000 ComboAbajo(1000) -> Empezar(Sosteniendo)",
                               "log [atajo] escribiendo en \"editor.exe\" -> tono MEDIO", "grabadora iniciar",
                               "sonido inicio", "isla mostrar", "isla encima", "estado escuchando sosteniendo"}));
    b.pasar(300);
    EXPECT_EQ(tomar(), Lineas{});  // ticks are not logged
    b.tecla(E::ComboArriba);
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] 1300 ComboArriba(1300) -> Terminar", "grabadora detener", "estado pensando",
                               "hilo dictado MEDIO [] 3244"}));
    EXPECT_EQ(b.estado().en_curso, 1u);
    // The clipboard is saved while the request is out, not when its result comes.
    EXPECT_EQ(b.insercion->anticipos, 1);

    b.responder(RespuestaDictado{"hola  mundo\n"});
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"pegar hola  mundo\n", "hilo verificacion hola  mundo\n", "sonido hecho",
                               "historial hola  mundo\n | 2 | editor.exe | Notas | /usr/bin/editor", "bandeja",
                               "log [bandeja] refresco en 0 ms", "estado listo"}));
    EXPECT_EQ(b.estado().en_curso, 0u);
    b.pasar(1399);
    EXPECT_EQ(tomar(), Lineas{});
    b.pasar(1);
    EXPECT_EQ(tomar(), (Lineas{"estado reposo", "isla ocultar"}));
}

TEST_F(Motor_, ManosLibresConConfirmarOTerceraPulsacion) {
    for (bool con_boton : {true, false}) {
        b.tecla(E::ComboAbajo);
        b.pasar(100);
        b.tecla(E::ComboArriba);  // short: waits for a second press
        b.pasar(200);
        b.diario.limpiar();
        b.tecla(E::ComboAbajo);
        EXPECT_EQ(tomar(), (Lineas{"log [atajo] " + std::to_string(b.reloj->ahora) + " ComboAbajo(" +
                                       std::to_string(b.reloj->ahora) + ") -> Fijar",
                                   "sonido fijar", "estado escuchando manoslibres"}));
        b.pasar(100);
        b.tecla(E::ComboArriba);  // the release of the locking press does nothing
        b.boton(E::Cancelar);     // ...and neither did the buttons while the combination was down
        b.boton(E::Ok);
        b.diario.limpiar();
        if (con_boton) {
            b.pasar(10);
            b.pasar(10);
            EXPECT_EQ(b.estado().estado_atajo.tipo, EstadoAtajo::Reposo);
            const Lineas l = tomar();
            ASSERT_GE(l.size(), 1u);
            EXPECT_NE(l[0].find(" Cancelar -> Cancelar"), std::string::npos) << l[0];
        } else {
            b.tecla(E::ComboAbajo);
            const Lineas l = tomar();
            ASSERT_EQ(l.size(), 4u);
            EXPECT_NE(l[0].find(") -> Terminar"), std::string::npos);
            EXPECT_EQ(l[3], "hilo dictado MEDIO [] 3244");
            b.tecla(E::ComboArriba);
        }
        b.pasar(5000);
        b.diario.limpiar();
    }
}

TEST_F(Motor_, ToqueSueltoSeDescartaEnSilencio) {
    b.tecla(E::ComboAbajo);
    b.pasar(249);
    b.tecla(E::ComboArriba);
    const std::uint64_t actividad = b.estado().ultima_actividad;
    b.pasar(399);
    EXPECT_EQ(b.estado().estado_atajo.tipo, EstadoAtajo::EsperaSegundoToque);
    b.diario.limpiar();
    b.pasar(1);
    EXPECT_EQ(tomar(), (Lineas{"grabadora cancelar", "estado reposo", "isla ocultar"}));
    EXPECT_EQ(b.estado().ultima_actividad, actividad);
}

TEST_F(Motor_, EscapeDescartaConElSonidoDeError) {
    b.tecla(E::ComboAbajo);
    b.diario.limpiar();
    b.tecla(E::Escape);
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] 1000 Escape -> Cancelar", "sonido error", "grabadora cancelar",
                               "estado reposo", "isla ocultar"}));
    EXPECT_TRUE(b.hilos->peticiones.empty());
    b.tecla(E::Escape);  // at rest: logged, nothing else
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] 1000 Escape -> Nada"}));
}

TEST_F(Motor_, ElTopeCierraYMuestraTope) {
    b.tecla(E::ComboAbajo);
    b.pasar(100);
    b.tecla(E::ComboArriba);
    b.tecla(E::ComboAbajo);  // hands-free
    b.tecla(E::ComboArriba);
    b.grabadora->duracion = 600.0f;
    b.pasar(40);
    EXPECT_EQ(b.estado().estado_atajo.tipo, EstadoAtajo::Fijado);
    b.grabadora->duracion = std::nextafter(600.0f, 700.0f);
    b.diario.limpiar();
    b.pasar(40);
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] tope de 600 s: se cierra y se transcribe lo dicho",
                               "log [atajo] 1180 Tope -> Terminar", "grabadora detener", "estado pensando",
                               "hilo dictado MEDIO [] 3244"}));
    b.grabadora->duracion = 0;
    b.responder(RespuestaDictado{"largo"});
    b.pasar(10);
    EXPECT_EQ(tomar().back(), "estado tope");
    b.pasar(4199);
    EXPECT_EQ(tomar(), Lineas{});
    b.pasar(1);
    EXPECT_EQ(tomar(), (Lineas{"estado reposo", "isla ocultar"}));

    // The mark went with that dictation: the next one shows "listo".
    dictar();
    b.responder(RespuestaDictado{"corto"});
    b.pasar(10);
    EXPECT_EQ(tomar().back(), "estado listo");
}

TEST_F(Motor_, TeclaDGuardaLaPalabraSeleccionada) {
    b.insercion->seleccion = "Sibrá";
    b.tecla(E::Diccionario);
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] 1000 Diccionario -> GuardarPalabra", "grabadora cancelar", "seleccion",
                               "diccionario + Sibrá", "log [diccionario] seleccion de 5 chars -> Some(Ok(true))",
                               "sonido hecho", "isla mostrar", "isla encima", "estado listo"}));
    b.pasar(1200);
    EXPECT_EQ(tomar(), (Lineas{"estado reposo", "isla ocultar"}));

    // The dictionary goes with the next request.
    dictar();
    EXPECT_EQ(tomar().back(), "hilo dictado MEDIO [Sibrá] 3244");
}

TEST_F(Motor_, TeclaDQueFalla) {
    struct Caso {
        std::optional<std::string> seleccion;
        bool hay_base;
        std::optional<std::string> error_base;
        std::string linea;
    };
    const Caso casos[] = {
        {std::nullopt, true, {}, "log [diccionario] no se pudo leer la seleccion: no había nada seleccionado"},
        {"Sibra", true, {}, "log [diccionario] seleccion de 5 chars -> Some(Ok(false))"},  // already there
        {"Sibra", false, {}, "log [diccionario] seleccion de 5 chars -> None"},
        {"a\"b", true, "disco \"lleno\"",
         "log [diccionario] seleccion de 3 chars -> Some(Err(\"disco \\\"lleno\\\"\"))"},
    };
    for (const Caso& c : casos) {
        BancoMotor banco;
        banco.datos->hay_base = c.hay_base;
        banco.arrancar();
        if (banco.datos->historial) {
            banco.datos->historial->palabras = {"Sibra"};
            banco.datos->historial->error = c.error_base;
        }
        banco.insercion->seleccion = c.seleccion;
        banco.diario.limpiar();
        banco.tecla(E::Diccionario);
        const Lineas l = banco.diario.lineas;
        ASSERT_GE(l.size(), 4u);
        EXPECT_EQ(l[l.size() - 4], c.linea);
        EXPECT_EQ(Lineas(l.end() - 3, l.end()), (Lineas{"sonido error", "estado reposo", "isla ocultar"}));
    }
}

TEST_F(Motor_, SinCampoDeTextoCopiaYOfreceElRescate) {
    b.insercion->caja = EstadoCaja::NoHayCaja;
    dictar();
    b.responder(RespuestaDictado{"hola"});
    b.diario.limpiar();
    b.pasar(10);
    EXPECT_EQ(tomar(),
              (Lineas{"copiar hola", "log [atajo] sin donde pegar (NoHayCaja); al portapapeles", "sonido portapapeles",
                      "rescate hola", "historial hola | 1 | editor.exe | Notas | /usr/bin/editor", "bandeja",
                      "log [bandeja] refresco en 0 ms", "estado listo"}));
    b.escuchas.respuestas_rescate.enviar(RespuestaRescate::Copiar);
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"copiar hola"}));
    b.escuchas.respuestas_rescate.enviar(RespuestaRescate::Cerrar);
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"rescate ocultar"}));
}

TEST_F(Motor_, EnUnaVentanaPropiaNoSePegaYSeOfreceElRescate) {
    // The field of our own main window would take the paste and read as done.
    b.programa->propia = true;
    dictar();
    b.responder(RespuestaDictado{"hola"});
    b.diario.limpiar();
    b.pasar(10);
    EXPECT_EQ(
        tomar(),
        (Lineas{"copiar hola", "log [atajo] sin donde pegar (NoHayCaja, ventana propia); al portapapeles",
                "sonido portapapeles", "rescate hola", "historial hola | 1 | editor.exe | Notas | /usr/bin/editor",
                "bandeja", "log [bandeja] refresco en 0 ms", "estado listo"}));
    EXPECT_TRUE(b.hilos->verificaciones.empty());
}

TEST_F(Motor_, PegadoQueNoLlegoVaAlRescate) {
    // Keys lost during the paste: the text stays on the clipboard.
    b.insercion->teclas_perdidas = true;
    dictar();
    b.responder(RespuestaDictado{"uno"});
    b.diario.limpiar();
    b.pasar(10);
    EXPECT_EQ(Lineas(tomar()).at(1), "log [atajo] sin donde pegar (HayCaja); al portapapeles");

    // A paste that went through but was not found by the verification.
    b.insercion->teclas_perdidas = false;
    b.pasar(2000);
    dictar();
    b.responder(RespuestaDictado{"dos"});
    b.pasar(10);
    ASSERT_EQ(b.hilos->verificaciones.size(), 1u);
    b.hilos->verificaciones[0].enviar("dos");
    b.diario.limpiar();
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"copiar dos", "sonido portapapeles", "rescate dos"}));
    EXPECT_FALSE(b.estado().pendientes.vacia());  // a rescue leaves the pending return to rest
}

TEST_F(Motor_, ElRescateCopiaElTextoQueMuestra) {
    b.insercion->caja = EstadoCaja::NoHayCaja;
    dictar();
    b.responder(RespuestaDictado{"viejo"});
    b.pasar(10);
    b.insercion->caja = EstadoCaja::HayCaja;
    b.pasar(2000);
    dictar();
    b.responder(RespuestaDictado{"nuevo"});
    b.pasar(10);
    b.diario.limpiar();
    b.escuchas.respuestas_rescate.enviar(RespuestaRescate::Copiar);
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"copiar viejo"}));
}

TEST_F(Motor_, SinSesionMuestraLaVentanaPrincipalUnaVez) {
    const std::pair<ResultadoDictado, Lineas> pasos[] = {
        {ErrorDictado{ErrorDictado::SinToken, ""},
         {"log [atajo] el dictado fallo: SinToken", "estado reposo", "isla ocultar", "sonido error", "principal"}},
        {ErrorDictado{ErrorDictado::Caducado, ""},
         {"log [atajo] el dictado fallo: Caducado", "estado reposo", "isla ocultar", "sonido error"}},
        {ErrorDictado{ErrorDictado::Otro, "fallo \"raro\""},
         {"log [atajo] el dictado fallo: Otro(\"fallo \\\"raro\\\"\")", "estado reposo", "isla ocultar",
          "sonido error"}},
        {RespuestaDictado{"ya"}, {}},
        {ErrorDictado{ErrorDictado::Caducado, ""},
         {"log [atajo] el dictado fallo: Caducado", "estado reposo", "isla ocultar", "sonido error", "principal"}},
    };
    for (const auto& [resultado, esperado] : pasos) {
        dictar();
        b.responder(resultado);
        b.diario.limpiar();
        b.pasar(10);
        if (!esperado.empty()) {
            EXPECT_EQ(tomar(), esperado);
        }
        EXPECT_TRUE(b.estado().pendientes.vacia() || std::holds_alternative<RespuestaDictado>(resultado));
        b.pasar(2000);
    }
}

TEST_F(Motor_, CorreccionAceptadaYRechazada) {
    b.datos->proponer = true;
    dictar();
    b.responder(RespuestaDictado{"hola Sivra"});
    b.pasar(10);
    b.pasar(1400);
    ASSERT_EQ(b.hilos->vigilantes.size(), 1u);
    b.hilos->vigilantes[0].enviar(PropuestaCorreccion{"Sivra", "Sibrá"});
    b.diario.limpiar();
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"log [correccion] propuesta (5 -> 5 chars)", "correccion Sibrá"}));
    b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Guardar, "Sibrá"});
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"correccion ocultar", "diccionario + Sibrá", "sonido hecho", "isla mostrar",
                               "isla encima", "estado guardando"}));
    b.pasar(2600);
    EXPECT_EQ(tomar(), (Lineas{"estado reposo", "isla ocultar"}));

    b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Guardar, "Sibrá"});  // already there: nothing at all
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"correccion ocultar"}));
    b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Descartar, "guardar"});
    b.pasar(10);
    EXPECT_EQ(tomar(), (Lineas{"correccion ocultar", "sonido error"}));
}

TEST_F(Motor_, LosAjustesDeSonidoYVigilanteSeLeenEnCadaUso) {
    b.datos->sonidos = false;
    dictar();
    b.responder(RespuestaDictado{"sin ruido"});
    b.pasar(10);
    EXPECT_TRUE(b.diario.con("sonido ").empty());
    EXPECT_TRUE(b.diario.con("hilo vigilante").empty());
    b.datos->sonidos = true;
    b.datos->proponer = true;
    b.pasar(2000);
    dictar();
    b.responder(RespuestaDictado{"con ruido"});
    b.pasar(10);
    EXPECT_EQ(b.diario.con("sonido "), (Lineas{"inicio", "hecho"}));
    EXPECT_EQ(b.diario.con("hilo vigilante "), (Lineas{"con ruido"}));
}

TEST_F(Motor_, ResultadoEsperaMientrasSeSostieneLaCombinacion) {
    dictar();
    b.tecla(E::ComboAbajo);  // a new hold starts before the result comes
    b.responder(RespuestaDictado{"antes"});
    b.pasar(10);
    b.pasar(500);
    EXPECT_TRUE(b.diario.con("pegar").empty());
    b.tecla(E::ComboArriba);
    b.pasar(10);
    EXPECT_EQ(b.diario.con("pegar "), (Lineas{"antes"}));
}

TEST_F(Motor_, UnaPulsacionQueYaEsperaRetieneElResultado) {
    dictar();
    b.pasar(50);
    // The next press is already in the key channel when the result comes: it is taken first.
    b.teclado.enviar({E::ComboAbajo, b.reloj->ahora});
    b.responder(RespuestaDictado{"antes"});
    b.diario.limpiar();
    b.turno();
    const Lineas l = tomar();
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front(), "log [atajo] 1350 ComboAbajo(1350) -> Empezar(Sosteniendo)");
    for (const std::string& linea : l) EXPECT_NE(linea.rfind("pegar", 0), 0u) << linea;
    b.pasar(300);
    b.tecla(E::ComboArriba);
    b.pasar(10);
    const Lineas despues = tomar();
    const auto terminar = std::find(despues.begin(), despues.end(), "log [atajo] 1650 ComboArriba(1650) -> Terminar");
    const auto pegar = std::find(despues.begin(), despues.end(), "pegar antes");
    EXPECT_TRUE(terminar != despues.end() && pegar != despues.end() && terminar < pegar)
        << ::testing::PrintToString(despues);
}

// The press comes while the field is being looked up, after the key channel was read: the paste waits
// for its release and looks the field up again then.
TEST_F(Motor_, UnaPulsacionDuranteLaBusquedaDelCampoRetieneElResultado) {
    dictar();
    b.pasar(50);
    b.insercion->al_detectar = [this] { b.teclado.enviar({E::ComboAbajo, b.reloj->ahora}); };
    const int antes = b.insercion->detecciones;
    b.responder(RespuestaDictado{"luego"});
    b.diario.limpiar();
    b.turno();
    EXPECT_TRUE(b.diario.con("pegar ").empty());
    b.pasar(300);
    b.tecla(E::ComboArriba);
    b.pasar(10);
    const Lineas despues = tomar();
    const auto terminar = std::find(despues.begin(), despues.end(), "log [atajo] 1650 ComboArriba(1650) -> Terminar");
    const auto pegar = std::find(despues.begin(), despues.end(), "pegar luego");
    EXPECT_TRUE(terminar != despues.end() && pegar != despues.end() && terminar < pegar)
        << ::testing::PrintToString(despues);
    EXPECT_EQ(b.insercion->detecciones - antes, 2);
}

// The system already has the press the key thread has not reported yet: the paste waits for the keys.
TEST_F(Motor_, TeclasAbajoSinEventoTodaviaRetienenElResultado) {
    dictar();
    b.pasar(50);
    b.insercion->abajo = true;
    b.responder(RespuestaDictado{"espera"});
    b.diario.limpiar();
    b.pasar(200);
    EXPECT_TRUE(b.diario.con("pegar ").empty());
    b.insercion->abajo = false;
    b.pasar(100);
    EXPECT_EQ(b.diario.con("pegar "), (Lineas{"espera"}));
}

TEST_F(Motor_, UnToqueYaTerminadoNoRetieneElResultado) {
    dictar();
    b.pasar(50);
    // Press and release both wait: nothing is held any more, so the result goes out in that turn.
    b.teclado.enviar({E::ComboAbajo, b.reloj->ahora});
    b.teclado.enviar({E::ComboArriba, b.reloj->ahora + 20});
    b.responder(RespuestaDictado{"ya"});
    b.diario.limpiar();
    b.turno();
    EXPECT_EQ(b.diario.con("pegar "), (Lineas{"ya"}));
}

TEST_F(Motor_, DictadosSolapadosGuardanSuPropioProgramaYNoOcultanLaGrabacion) {
    dictar();  // in the editor
    b.programa->programa = {"slack", "General", "/usr/bin/slack"};
    b.pasar(10);
    b.tecla(E::ComboAbajo);  // hands-free in the chat program
    b.pasar(100);
    b.tecla(E::ComboArriba);
    b.tecla(E::ComboAbajo);
    b.tecla(E::ComboArriba);
    b.diario.limpiar();
    b.responder(RespuestaDictado{"primero"});
    b.pasar(10);
    EXPECT_EQ(b.diario.con("historial "), (Lineas{"primero | 1 | editor.exe | Notas | /usr/bin/editor"}));
    EXPECT_TRUE(b.diario.con("estado ").empty());  // the window keeps showing the recording
    EXPECT_TRUE(b.estado().pendientes.vacia());

    b.tecla(E::ComboAbajo);  // ends the hands-free dictation
    b.tecla(E::ComboArriba);
    b.responder(RespuestaDictado{"segundo"});
    b.diario.limpiar();
    b.pasar(10);
    EXPECT_EQ(b.diario.con("historial "), (Lineas{"segundo | 1 | slack | General | /usr/bin/slack"}));
    EXPECT_EQ(b.diario.con("estado "), (Lineas{"listo"}));
    EXPECT_EQ(b.hilos->peticiones.size(), 0u);
}

TEST_F(Motor_, VueltaAReposoDuranteUnaGrabacionVuelveAMostrarla) {
    b.tecla(E::Diccionario);  // no selection: fails at once; then a saved correction while recording
    b.tecla(E::ComboAbajo);
    b.pasar(100);
    b.tecla(E::ComboArriba);
    b.tecla(E::ComboAbajo);
    b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Guardar, "Sibra"});
    b.pasar(10);
    b.diario.limpiar();
    b.pasar(2600);
    EXPECT_EQ(tomar(), (Lineas{"estado escuchando manoslibres"}));
}

TEST_F(Motor_, GrabacionVaciaNoSeEnvia) {
    b.grabadora->muestras = 0;
    b.tecla(E::ComboAbajo);
    b.pasar(300);
    b.diario.limpiar();
    b.tecla(E::ComboArriba);
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] 1300 ComboArriba(1300) -> Terminar", "grabadora detener", "estado pensando",
                               "log [atajo] el dictado fallo: Otro(\"no se grabó nada\")", "estado reposo",
                               "isla ocultar", "sonido error"}));
    EXPECT_EQ(b.estado().en_curso, 0u);
    // A stop that fails yields no bytes at all: the same road, and nothing logged about the stop.
    b.grabadora->muestras = 1600;
    b.grabadora->error_parada = "sin flujo";
    dictar();
    EXPECT_TRUE(b.hilos->peticiones.empty());
}

TEST_F(Motor_, MicrofonoQueNoArrancaSigueElDictado) {
    b.grabadora->error_inicio = "no hay micrófono disponible";
    b.tecla(E::ComboAbajo);
    EXPECT_EQ(tomar(), (Lineas{"log [atajo] 1000 ComboAbajo(1000) -> Empezar(Sosteniendo)",
                               "log [atajo] escribiendo en \"editor.exe\" -> tono MEDIO", "grabadora iniciar",
                               "log [atajo] no se pudo abrir el microfono: no hay micrófono disponible",
                               "sonido inicio", "isla mostrar", "isla encima", "estado escuchando sosteniendo"}));
}

TEST_F(Motor_, SinBaseSeReintentaEnCadaDictado) {
    BancoMotor banco;
    banco.datos->hay_base = false;
    banco.arrancar();
    EXPECT_EQ(banco.diario.con("log "), (Lineas{"[atajo] sin historial local: no se pudo abrir la base",
                                                "[motor] WebView2 al arrancar: Some(\"2.48.3\")"}));
    auto dictar = [&](const std::string& texto) {
        banco.diario.limpiar();
        banco.tecla(E::ComboAbajo);
        banco.pasar(300);
        banco.tecla(E::ComboArriba);
        banco.responder(RespuestaDictado{texto});
        banco.pasar(10);
    };
    // Still locked: pasted, not stored, and no words sent.
    dictar("x");
    EXPECT_TRUE(banco.diario.con("historial").empty());
    EXPECT_EQ(banco.diario.con("hilo dictado "), (Lineas{"MEDIO [] 3244"}));
    EXPECT_EQ(banco.diario.con("pegar "), (Lineas{"x"}));
    EXPECT_EQ(banco.diario.con("log [atajo] sin historial"), (Lineas{" local: no se pudo abrir la base"}));

    // The lock is gone by the next dictation: it is stored, and the connection is kept from then on.
    banco.datos->hay_base = true;
    dictar("y");
    EXPECT_EQ(banco.diario.con("log [atajo] historial"), (Lineas{" local abierto"}));
    EXPECT_EQ(banco.diario.con("historial "), (Lineas{"y | 1 | editor.exe | Notas | /usr/bin/editor"}));
    dictar("z");
    EXPECT_TRUE(banco.diario.con("log [atajo] historial").empty());
    EXPECT_EQ(banco.diario.con("historial "), (Lineas{"z | 1 | editor.exe | Notas | /usr/bin/editor"}));
}

TEST(MotorArranque, SaludoYFinDelMotor) {
    BancoMotor b(true);
    b.arrancar();
    EXPECT_EQ(b.reloj->ahora, 1700u);
    EXPECT_EQ(b.diario.lineas, (Lineas{"isla mostrar", "isla encima", "estado saludando",
                                       "log [motor] WebView2 al arrancar: Some(\"2.48.3\")"}));
    EXPECT_EQ(b.app->cargas[0], R"({"estado":"saludando","modo":""})");
    b.diario.limpiar();
    b.pasar(3800);
    EXPECT_EQ(b.diario.lineas, (Lineas{"estado reposo", "isla ocultar"}));

    // The engine ends once every sender of the key channel is gone; a late send fails quietly.
    b.teclado = Emisor<EventoAtajo>();
    b.turno();
    EXPECT_FALSE(b.vivo);
    b.motor.reset();
    EXPECT_FALSE(b.escuchas.botones.enviar({E::Ok}));
}

// A message on any reply channel ends the turn's wait for a key event; that turn goes on as after a wait
// that timed out (a Tic, which changes nothing), and the next one handles the message.
TEST(MotorEspera, UnaRespuestaDespiertaElTurno) {
    BancoMotor b(false, std::chrono::hours(1));
    b.arrancar();
    b.tecla(E::ComboAbajo);
    b.reloj->ahora += 300;
    b.tecla(E::ComboArriba);
    b.diario.limpiar();
    const std::vector<std::pair<std::function<void()>, Lineas>> envios = {
        {[&] { b.responder(RespuestaDictado{"hola"}); },
         {"pegar hola", "hilo verificacion hola", "sonido hecho",
          "historial hola | 1 | editor.exe | Notas | /usr/bin/editor", "bandeja", "log [bandeja] refresco en 0 ms",
          "estado listo"}},
        {[&] { b.rescates.enviar("hola"); }, {"copiar hola", "sonido portapapeles", "rescate hola"}},
        {[&] { b.escuchas.respuestas_rescate.enviar(RespuestaRescate::Cerrar); }, {"rescate ocultar"}},
        {[&] { b.propuestas.enviar({"hola", "ola"}); },
         {"log [correccion] propuesta (4 -> 3 chars)", "correccion ola"}},
        {[&] { b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Descartar, "ola"}); },
         {"correccion ocultar", "sonido error"}},
        {[&] { b.escuchas.botones.enviar({E::Ok}); }, {"log [atajo] 1300 Ok -> Nada"}},
    };
    for (const auto& [enviar, esperado] : envios) {
        std::promise<void> hecho;
        std::thread turno([&] {
            b.turno();
            hecho.set_value();
        });
        enviar();
        const bool a_tiempo = hecho.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!a_tiempo) b.teclado.enviar({E::Escape, b.reloj->ahora});  // lets the turn go
        turno.join();
        ASSERT_TRUE(a_tiempo) << esperado[0];
        b.teclado.enviar({E::Escape, b.reloj->ahora});  // the next turn handles the message, then this key
        b.turno();
        Lineas l = b.diario.lineas;
        b.diario.limpiar();
        Lineas todo = esperado;
        todo.push_back("log [atajo] 1300 Escape -> Nada");
        EXPECT_EQ(l, todo);
        EXPECT_EQ(b.estado().estado_atajo.tipo, EstadoAtajo::Reposo);
    }
}

// At rest a turn's wait lasts until the next thing the engine has to do, and ends right then.
TEST(MotorEspera, CadaFuenteTerminaLaEsperaASuHora) {
    BancoMotor b(true, std::nullopt);
    b.reloj->saltar = true;
    auto en = [&b](std::uint64_t t, std::function<void()> suceso) { b.reloj->sucesos.push_back({t, suceso}); };
    auto tecla_en = [&](std::uint64_t t, E::Tipo tipo) { en(t, [&b, t, tipo] { b.teclado.enviar({tipo, t}); }); };
    b.arrancar();
    b.diario.limpiar();
    b.turno();  // the greeting's return to rest
    EXPECT_EQ(b.reloj->ahora, 1700u + 3800);
    EXPECT_EQ(b.diario.lineas, (Lineas{"estado reposo", "isla ocultar"}));
    b.turno();  // the runtime watch's next reading
    EXPECT_EQ(b.reloj->ahora, 1700u + INTERVALO_WEBVIEW_MS);
    EXPECT_EQ(b.webview->lecturas, 2);

    // A key at its time; while a recording runs, the turn's pace; then the second-press deadline, off
    // that pace (a message shifts it).
    const std::uint64_t t = b.reloj->ahora + 5003;
    tecla_en(t, E::ComboAbajo);
    tecla_en(t + 100, E::ComboArriba);
    en(t + 123, [&b] { b.escuchas.respuestas_rescate.enviar(RespuestaRescate::Cerrar); });
    b.turno();
    EXPECT_EQ(b.reloj->ahora, t);
    EXPECT_EQ(b.estado().estado_atajo.tipo, EstadoAtajo::Pulsando);
    b.turno();
    EXPECT_EQ(b.reloj->ahora, t + RITMO_TURNO_MS);
    while (b.reloj->ahora < t + 100) b.turno();
    EXPECT_EQ(b.estado().estado_atajo.tipo, EstadoAtajo::EsperaSegundoToque);
    b.diario.limpiar();
    while (b.estado().estado_atajo.tipo == EstadoAtajo::EsperaSegundoToque) b.turno();
    EXPECT_EQ(b.reloj->ahora, t + 100 + ESPERA_SEGUNDO_TOQUE_MS);
    EXPECT_EQ(b.diario.lineas, (Lineas{"rescate ocultar", "grabadora cancelar", "estado reposo", "isla ocultar"}));

    // A result wakes the wait at its arrival and is handled then; its "listo" returns to rest on time.
    const std::uint64_t u = b.reloj->ahora + 1000;
    tecla_en(u, E::ComboAbajo);
    tecla_en(u + 300, E::ComboArriba);
    en(u + 917, [&b] { b.responder(RespuestaDictado{"hola"}); });
    while (b.reloj->ahora < u + 917) b.turno();
    EXPECT_EQ(b.reloj->ahora, u + 917);  // that wait ended at the arrival
    b.diario.limpiar();
    b.turno();  // handles it, then waits for the return to rest
    EXPECT_EQ(b.reloj->ahora, u + 917 + 1400);
    EXPECT_EQ(b.diario.con("estado "), (Lineas{"listo", "reposo"}));

    // Two messages on one channel: the turn that takes the first does not wait for the second.
    b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Descartar, "a"});
    b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Descartar, "b"});
    const std::uint64_t antes = b.reloj->ahora;
    b.diario.limpiar();
    b.turno();
    EXPECT_EQ(b.reloj->ahora, antes);
    b.turno();
    EXPECT_EQ(b.diario.con("correccion "), (Lineas{"ocultar", "ocultar"}));

    // A restart due: held back by a visible window, asked again at the turn's pace; then five quiet
    // minutes after the last logged key.
    const std::uint64_t lectura = b.estado().proxima_revision;
    b.webview->version = "2.50.0";
    b.isla->visible_ = true;
    b.turno();
    EXPECT_EQ(b.reloj->ahora, lectura);
    EXPECT_TRUE(b.estado().reinicio_pendiente);
    b.turno();
    EXPECT_EQ(b.reloj->ahora, lectura + RITMO_TURNO_MS);
    b.isla->visible_ = false;
    const std::uint64_t esc = b.reloj->ahora + 10;
    tecla_en(esc, E::Escape);
    b.turno();
    EXPECT_EQ(b.estado().ultima_actividad, esc);
    b.diario.limpiar();
    b.turno();
    EXPECT_EQ(b.reloj->ahora, esc + QUIETUD_REINICIO_MS);
    EXPECT_EQ(b.diario.lineas, (Lineas{"log [motor] ociosa: se reinicia para cargar el WebView2 nuevo", "reiniciar"}));
}

// The same half hour on the 40 ms turn and on the waits that last until the next thing: the same lines,
// each at its time, or up to one turn later on the fixed pace; about a hundred turns instead of 50,000,
// most of them while a recording runs.
TEST(MotorEspera, ComoElTurnoDe40ms) {
    auto guion = [](BancoMotor& b) {
        auto en = [&b](std::uint64_t t, std::function<void()> suceso) { b.reloj->sucesos.push_back({t, suceso}); };
        auto tecla_en = [&](std::uint64_t t, E::Tipo tipo) { en(t, [&b, t, tipo] { b.teclado.enviar({tipo, t}); }); };
        b.diario.reloj = &b.reloj->ahora;
        b.reloj->saltar = true;
        b.arrancar();
        b.webview->version = "2.50.0";
        b.insercion->seleccion = "Sibrá";
        tecla_en(2000, E::ComboAbajo);  // push-to-talk, answered; a proposal shifts the fixed pace
        tecla_en(2300, E::ComboArriba);
        en(2817, [&b] { b.responder(RespuestaDictado{"hola mundo"}); });
        en(3003, [&b] { b.propuestas.enviar({"hola", "ola"}); });
        en(3511, [&b] { b.escuchas.respuestas_correccion.enviar({AccionCorreccion::Descartar, "ola"}); });
        tecla_en(6000, E::ComboAbajo);  // hands-free, ended by the confirm button
        tecla_en(6100, E::ComboArriba);
        tecla_en(6200, E::ComboAbajo);
        tecla_en(6300, E::ComboArriba);
        en(8007, [&b] { b.boton(E::Ok); });
        en(8521, [&b] { b.responder(RespuestaDictado{"otra"}); });
        tecla_en(12011, E::ComboAbajo);  // a lone tap
        tecla_en(12100, E::ComboArriba);
        tecla_en(14013, E::Diccionario);
        tecla_en(1'700'009, E::Escape);  // the last activity before the restart
        while (b.diario.con("reiniciar").empty() && b.reloj->ahora < 2'100'000) b.turno();
    };
    BancoMotor fijo(true, std::nullopt);
    fijo.reloj->ritmo = 40;
    guion(fijo);
    BancoMotor libre(true, std::nullopt);
    guion(libre);

    ASSERT_EQ(libre.diario.lineas, fijo.diario.lineas);
    EXPECT_EQ(libre.diario.lineas.back(), "reiniciar");
    EXPECT_EQ(libre.diario.momentos.back(), 1'700'009u + QUIETUD_REINICIO_MS);
    bool alguna_tarde = false;
    for (std::size_t i = 0; i < libre.diario.lineas.size(); ++i) {
        EXPECT_LE(libre.diario.momentos[i], fijo.diario.momentos[i]) << libre.diario.lineas[i];
        EXPECT_LT(fijo.diario.momentos[i], libre.diario.momentos[i] + 40) << libre.diario.lineas[i];
        alguna_tarde |= fijo.diario.momentos[i] != libre.diario.momentos[i];
    }
    EXPECT_TRUE(alguna_tarde);  // the fixed pace was off the due times somewhere
    EXPECT_LT(libre.reloj->esperas, 150u);
    EXPECT_GT(fijo.reloj->esperas, 40'000u);
}

TEST(MotorArranque, UnHiloQueNoSeCreaTerminaElMotor) {
    BancoMotor b;
    b.arrancar();
    b.hilos->fallar = true;
    b.tecla(E::ComboAbajo);
    b.pasar(300);
    b.tecla(E::ComboArriba);
    EXPECT_FALSE(b.vivo);
}

TEST(MotorWebview, ReiniciaCuandoCambiaLaVersionYEstaOcioso) {
    BancoMotor b;
    b.arrancar();
    b.webview->version = "2.50.0";
    b.pasar(INTERVALO_WEBVIEW_MS - 1);
    EXPECT_EQ(b.webview->lecturas, 1);
    b.isla->visible_ = true;  // a visible window postpones the restart
    b.diario.limpiar();
    b.pasar(1);
    EXPECT_EQ(b.webview->lecturas, 2);
    EXPECT_EQ(b.diario.lineas,
              (Lineas{"log [motor] WebView2 cambio (Some(\"2.48.3\") -> Some(\"2.50.0\")); se reinicia en cuanto "
                      "este ociosa"}));
    EXPECT_TRUE(b.estado().reinicio_pendiente);
    b.isla->visible_ = false;
    b.app->principal = true;
    b.pasar(40);
    EXPECT_TRUE(b.diario.con("reiniciar").empty());
    b.app->principal = false;

    // Two dictations in flight: the restart waits for both results and then for five quiet minutes.
    b.diario.limpiar();
    b.tecla(E::ComboAbajo);
    b.pasar(300);
    b.tecla(E::ComboArriba);
    b.tecla(E::ComboAbajo);
    b.pasar(300);
    b.tecla(E::ComboArriba);
    const std::uint64_t ultima_tecla = b.reloj->ahora;
    b.responder(ErrorDictado{ErrorDictado::SinInternet, ""});
    b.pasar(QUIETUD_REINICIO_MS);
    EXPECT_EQ(b.estado().en_curso, 1u);
    EXPECT_TRUE(b.diario.con("reiniciar").empty());
    b.responder(ErrorDictado{ErrorDictado::SinInternet, ""});
    b.pasar(10);
    EXPECT_EQ(b.webview->lecturas, 2);  // no more readings once a restart is due
    EXPECT_EQ(b.diario.con("reiniciar").size(), 1u);
    EXPECT_GE(b.reloj->ahora - ultima_tecla, QUIETUD_REINICIO_MS);
    EXPECT_EQ(b.diario.lineas.end()[-2], "log [motor] ociosa: se reinicia para cargar el WebView2 nuevo");
}

// The fake's restart returns, as one that failed does: the engine does not ask again every turn (two log
// lines each, for ever), only after the next reading finds the change again.
TEST(MotorWebview, UnReinicioFallidoSePideUnaVezHastaLaSiguienteLectura) {
    BancoMotor b;
    b.arrancar();
    b.webview->version = "2.50.0";
    b.diario.limpiar();
    b.pasar(INTERVALO_WEBVIEW_MS);  // the change is found with the program idle
    const Lineas intento = {
        "log [motor] WebView2 cambio (Some(\"2.48.3\") -> Some(\"2.50.0\")); se reinicia en cuanto este ociosa",
        "log [motor] ociosa: se reinicia para cargar el WebView2 nuevo", "reiniciar"};
    EXPECT_EQ(b.diario.lineas, intento);
    const std::uint64_t fallido = b.reloj->ahora;

    for (int i = 0; i < 1000; ++i) b.pasar(RITMO_TURNO_MS);
    b.pasar(fallido + INTERVALO_WEBVIEW_MS - 1 - b.reloj->ahora);
    EXPECT_EQ(b.diario.con("reiniciar").size(), 1u);
    EXPECT_EQ(b.diario.con("log [motor] ociosa").size(), 1u);
    EXPECT_EQ(b.webview->lecturas, 2);

    b.diario.limpiar();
    b.pasar(1);
    EXPECT_EQ(b.webview->lecturas, 3);
    EXPECT_EQ(b.diario.lineas, intento);
}

TEST(MotorWebview, SinVersionInicialNoHayVigilancia) {
    BancoMotor b;
    b.webview->version = std::nullopt;
    b.arrancar();
    EXPECT_EQ(b.diario.lineas, (Lineas{"log [motor] WebView2 al arrancar: None"}));
    b.webview->version = "2.50.0";
    b.pasar(INTERVALO_WEBVIEW_MS);
    b.pasar(QUIETUD_REINICIO_MS);
    EXPECT_FALSE(b.estado().reinicio_pendiente);
}

TEST(TextoMotor, FormaDepuracion) { EXPECT_EQ(forma_depuracion("C:\\a \"b\"\n"), "\"C:\\\\a \\\"b\\\"\\n\""); }

}  // namespace
