#pragma once

#include "comun/resultado.hpp"
#include "plataforma/campo_enfocado.hpp"
#include "plataforma/windows/detalle/uia.hpp"

#include <functional>
#include <memory>

// Creates the automation object for one question; the system's own (CLSID_CUIAutomation, in process)
// unless a test puts its own in place.
using CrearAutomatizacion = std::function<HRESULT(detalle::uia::Automatizacion**)>;

struct OpcionesCampoUia {
    CrearAutomatizacion crear;                // empty: the system's
    std::unique_ptr<CampoEnfocado> respaldo;  // asked when UI Automation gives no focused element
    int plazo_ms = 400;                       // how long a program may take to show it still answers
};

// The focused element through UI Automation, read only: kind, read-only, password (whose text is never
// read), the Value text or else the Text pattern's first characters. A new automation object is made
// for every question. Where UI Automation has no focused element to give (not implemented, as under
// wine 8.0, or failing), the answer is the fallback's.
Resultado<std::unique_ptr<CampoEnfocado>> crear_campo_enfocado_uia(OpcionesCampoUia opciones = {});
