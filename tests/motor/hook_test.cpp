#include "motor/hook.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using T = Tecla;
using E = EventoAtajo;

struct Paso {
    Tecla tecla;
    bool abajo;
};

struct Salida {
    std::vector<E::Tipo> eventos;
    std::vector<bool> tragadas;
};

Salida correr(const std::vector<Paso>& pasos) {
    ProcesadorTeclas p;
    Salida s;
    std::uint64_t ahora = 1000;
    for (const Paso& paso : pasos) {
        DecisionTecla d = p.procesar({paso.tecla, paso.abajo, false}, ++ahora);
        if (d.evento) {
            s.eventos.push_back(d.evento->tipo);
            if (d.evento->tipo == E::ComboAbajo || d.evento->tipo == E::ComboArriba) {
                EXPECT_EQ(d.evento->ms, ahora);
            }
        }
        s.tragadas.push_back(d.tragar);
    }
    return s;
}

struct Caso {
    const char* nombre;
    std::vector<Paso> pasos;
    std::vector<E::Tipo> eventos;
    std::vector<bool> tragadas;  // empty: nothing swallowed
};

TEST(ProcesadorTeclas, SecuenciasDeTeclas) {
    const Paso ctrl{T::CtrlIzquierdo, true}, ctrl_arriba{T::CtrlIzquierdo, false};
    const Paso alt{T::AltIzquierdo, true}, alt_arriba{T::AltIzquierdo, false};
    const Paso d{T::D, true}, d_arriba{T::D, false};
    const Paso esc{T::Escape, true}, esc_arriba{T::Escape, false};
    const Paso otra{T::Otra, true}, otra_arriba{T::Otra, false};
    const std::vector<Caso> casos = {
        // clang-format off
        {"ctrl y luego alt", {ctrl, alt, alt_arriba, ctrl_arriba}, {E::ComboAbajo, E::ComboArriba}, {}},
        {"alt y luego ctrl, suelta ctrl", {alt, ctrl, ctrl_arriba, alt_arriba}, {E::ComboAbajo, E::ComboArriba}, {}},
        {"autorrepeticion", {ctrl, alt, alt, ctrl, alt, ctrl, alt_arriba}, {E::ComboAbajo, E::ComboArriba}, {}},
        {"teclas derechas y AltGr no cuentan", {otra, ctrl, otra, otra_arriba, ctrl_arriba}, {}, {}},
        {"esc siempre pasa", {esc, esc, esc_arriba, ctrl, alt, esc, esc_arriba}, {E::Escape, E::Escape, E::ComboAbajo, E::Escape}, {}},
        {"d durante el combo", {ctrl, alt, d, d, d_arriba, alt_arriba, d, d_arriba},
         {E::ComboAbajo, E::Diccionario, E::Diccionario, E::ComboArriba},
         {false, false, true, true, true, false, false, false}},
        {"d antes del combo y soltada durante", {d, ctrl, alt, d_arriba, ctrl_arriba}, {E::ComboAbajo, E::ComboArriba},
         {false, false, false, true, false}},
        {"soltar una tecla ya arriba no hace nada", {alt_arriba, ctrl_arriba, ctrl, ctrl_arriba, ctrl_arriba}, {}, {}},
        {"nueva pulsacion tras soltar", {ctrl, alt, alt_arriba, alt, ctrl_arriba},
         {E::ComboAbajo, E::ComboArriba, E::ComboAbajo, E::ComboArriba}, {}},
        // clang-format on
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Salida s = correr(c.pasos);
        EXPECT_EQ(s.eventos, c.eventos);
        std::vector<bool> tragadas = c.tragadas.empty() ? std::vector<bool>(c.pasos.size(), false) : c.tragadas;
        EXPECT_EQ(s.tragadas, tragadas);
    }
}

TEST(ProcesadorTeclas, UnaTeclaPerdidaTerminaElCombo) {
    ProcesadorTeclas p;
    EXPECT_FALSE(p.revisar(false, false, 5));  // nothing held: nothing to end
    p.procesar({T::CtrlIzquierdo, true, false}, 10);
    p.procesar({T::AltIzquierdo, true, false}, 11);
    EXPECT_FALSE(p.revisar(true, true, 20));
    auto e = p.revisar(true, false, 30);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, (E{E::ComboArriba, 30}));
    EXPECT_FALSE(p.combo_activo());
    // The late release adds nothing; Alt down again restarts the hold, as Ctrl is still down.
    EXPECT_FALSE(p.procesar({T::AltIzquierdo, false, false}, 31).evento);
    EXPECT_EQ(p.procesar({T::AltIzquierdo, true, false}, 40).evento, (E{E::ComboAbajo, 40}));
}

TEST(RelojProceso, CuentaDesdeElInstanteBase) {
    // Before the hook starts the clock reads 0; this process never starts it here.
    EXPECT_EQ(ahora_ms(), 0u);
}

}  // namespace
