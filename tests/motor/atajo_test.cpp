#include "motor/atajo.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using E = EventoAtajo;
using A = AccionAtajo;
using S = EstadoAtajo;

struct Celda {
    S estado;
    E evento;
    S siguiente;
    A accion;
};

const S reposo{S::Reposo};
const S pulsando{S::Pulsando, 1000};
const S espera{S::EsperaSegundoToque, 2000};
const S fijado{S::Fijado};
const A nada{A::Nada};
const A terminar{A::Terminar};
const A cancelar{A::Cancelar};
const A guardar{A::GuardarPalabra};

TEST(PasoAtajo, CadaCeldaDeLaTabla) {
    const Celda celdas[] = {
        {reposo, {E::ComboAbajo, 500}, {S::Pulsando, 500}, {A::Empezar, ModoDictado::Sosteniendo}},
        {reposo, {E::ComboArriba, 500}, reposo, nada},
        {reposo, {E::Escape}, reposo, nada},
        {reposo, {E::Ok}, reposo, nada},
        {reposo, {E::Cancelar}, reposo, nada},
        {reposo, {E::Diccionario}, reposo, guardar},
        {reposo, {E::Tope}, reposo, nada},
        {reposo, {E::Tic, 9}, reposo, nada},
        {pulsando, {E::ComboAbajo, 1100}, pulsando, nada},
        {pulsando, {E::Escape}, reposo, cancelar},
        {pulsando, {E::Ok}, pulsando, nada},
        {pulsando, {E::Cancelar}, pulsando, nada},
        {pulsando, {E::Diccionario}, reposo, guardar},
        {pulsando, {E::Tope}, reposo, terminar},
        {pulsando, {E::Tic, 999999}, pulsando, nada},
        {espera, {E::ComboAbajo, 5000}, fijado, {A::Fijar}},
        {espera, {E::ComboArriba, 1900}, espera, nada},
        {espera, {E::Escape}, reposo, cancelar},
        {espera, {E::Ok}, espera, nada},
        {espera, {E::Cancelar}, espera, nada},
        {espera, {E::Diccionario}, reposo, guardar},
        {espera, {E::Tope}, reposo, terminar},
        {fijado, {E::ComboAbajo, 1}, reposo, terminar},
        {fijado, {E::ComboArriba, 1}, fijado, nada},
        {fijado, {E::Escape}, reposo, cancelar},
        {fijado, {E::Ok}, reposo, terminar},
        {fijado, {E::Cancelar}, reposo, cancelar},
        {fijado, {E::Diccionario}, reposo, guardar},
        {fijado, {E::Tope}, reposo, terminar},
        {fijado, {E::Tic, 1}, fijado, nada},
    };
    for (const Celda& c : celdas) {
        const PasoAtajo p = paso_atajo(c.estado, c.evento);
        EXPECT_EQ(p.estado, c.siguiente) << int(c.estado.tipo) << " " << texto_evento(c.evento);
        EXPECT_EQ(p.accion, c.accion) << int(c.estado.tipo) << " " << texto_evento(c.evento);
    }
}

TEST(PasoAtajo, LimitesDeLaPulsacionYDelPlazo) {
    // 249 ms waits for a second press with the deadline at the release + 400; 250 ms is push-to-talk.
    EXPECT_EQ(paso_atajo(pulsando, {E::ComboArriba, 1249}).estado, (S{S::EsperaSegundoToque, 1649}));
    EXPECT_EQ(paso_atajo(pulsando, {E::ComboArriba, 1249}).accion, nada);
    EXPECT_EQ(paso_atajo(pulsando, {E::ComboArriba, 1250}).estado, reposo);
    EXPECT_EQ(paso_atajo(pulsando, {E::ComboArriba, 1250}).accion, terminar);
    // A release stamped before its press is a 0 ms tap.
    EXPECT_EQ(paso_atajo(pulsando, {E::ComboArriba, 10}).estado, (S{S::EsperaSegundoToque, 410}));
    // The deadline discards at its own time, not 1 ms before.
    EXPECT_EQ(paso_atajo(espera, {E::Tic, 1999}).estado, espera);
    EXPECT_EQ(paso_atajo(espera, {E::Tic, 1999}).accion, nada);
    EXPECT_EQ(paso_atajo(espera, {E::Tic, 2000}).estado, reposo);
    EXPECT_EQ(paso_atajo(espera, {E::Tic, 2000}).accion, cancelar);
}

struct Maquina {
    S estado;
    bool tope = false;
    std::uint64_t actividad = 7;
    std::uint64_t reloj = 100;
    float duracion = 0;
    int lecturas_duracion = 0;

    AvanceAtajo paso(E e) {
        return avanzar_atajo(
            estado, tope, actividad, e,
            [this] {
                ++lecturas_duracion;
                return duracion;
            },
            [this] { return reloj++; });
    }
};

TEST(AvanzarAtajo, RegistraLosPasosQueNoSonTicYNoTocaLaActividadConUnTic) {
    Maquina m;
    auto a = m.paso({E::ComboArriba, 50});  // a release seen at rest is logged too
    ASSERT_EQ(a.lineas.size(), 1u);
    EXPECT_EQ(a.lineas[0], "[atajo] 100 ComboArriba(50) -> Nada");
    EXPECT_EQ(m.actividad, 101u);
    EXPECT_EQ(m.lecturas_duracion, 0);  // never read at rest

    a = m.paso({E::ComboAbajo, 15230});
    EXPECT_EQ(a.lineas, std::vector<std::string>{"[atajo] 102 ComboAbajo(15230) -> Empezar(Sosteniendo)"});
    a = m.paso({E::ComboArriba, 15300});
    EXPECT_EQ(a.lineas, std::vector<std::string>{"[atajo] 104 ComboArriba(15300) -> Nada"});
    EXPECT_EQ(m.actividad, 105u);

    // The tick that drops the lone tap: silent, activity untouched.
    a = m.paso({E::Tic, 15700});
    EXPECT_EQ(a.accion, cancelar);
    EXPECT_EQ(a.evento, (E{E::Tic, 15700}));
    EXPECT_TRUE(a.lineas.empty());
    EXPECT_EQ(m.actividad, 105u);
    EXPECT_EQ(m.estado, reposo);
}

TEST(AvanzarAtajo, ElTopeCierraSoloPasadoLos600Segundos) {
    Maquina m;
    m.paso({E::ComboAbajo, 0});
    m.duracion = 600.0f;
    auto a = m.paso({E::Escape});
    EXPECT_EQ(a.accion, cancelar);
    EXPECT_FALSE(m.tope);

    m.paso({E::ComboAbajo, 0});
    m.duracion = std::nextafter(600.0f, 1000.0f);
    a = m.paso({E::Escape});  // the turn's Esc is lost: the recording is transcribed
    EXPECT_TRUE(m.tope);
    EXPECT_EQ(a.evento, (E{E::Tope}));
    EXPECT_EQ(a.accion, terminar);
    ASSERT_EQ(a.lineas.size(), 2u);
    EXPECT_EQ(a.lineas[0], "[atajo] tope de 600 s: se cierra y se transcribe lo dicho");
    EXPECT_NE(a.lineas[1].find(" Tope -> Terminar"), std::string::npos);

    // At rest the cap is not looked at, however long the recorder says.
    m.tope = false;
    a = m.paso({E::Tic, 1});
    EXPECT_FALSE(m.tope);
    EXPECT_EQ(a.accion, nada);
}

TEST(TextosAtajo, ModosYAcciones) {
    EXPECT_STREQ(texto_modo(ModoDictado::Sosteniendo), "sosteniendo");
    EXPECT_STREQ(texto_modo(ModoDictado::ManosLibres), "manoslibres");
    EXPECT_EQ(texto_accion({A::Empezar, ModoDictado::ManosLibres}), "Empezar(ManosLibres)");
    EXPECT_EQ(texto_evento({E::Tic, 42}), "Tic(42)");
    EXPECT_EQ(texto_evento({E::Diccionario}), "Diccionario");
}

}  // namespace
