#pragma once

#include "comun/resultado.hpp"
#include "plataforma/campo_enfocado.hpp"

#include <functional>
#include <memory>
#include <optional>

// The focused element through AT-SPI, spoken over D-Bus on the accessibility bus from one thread of
// its own: every call is queued to that thread, waits at most `plazo_ms` for its answer, and each
// D-Bus call gives up after `plazo_llamada_ms`, so a program that hangs answers "unknown" quickly.
struct OpcionesCampoAtspi {
    // The process of the foreground window, when known: only that program is asked. By default it
    // comes from the X11 foreground window; a function that knows nothing makes the search look for
    // the program whose window is active.
    std::function<std::optional<long>()> pid_primer_plano;
    int plazo_llamada_ms = 400;
    int plazo_ms = 900;
    // How long a program asked for the first time may take to say where its focus is.
    int espera_foco_ms = 300;
};

// Fails only when its thread cannot be created.
Resultado<std::unique_ptr<CampoEnfocado>> crear_campo_enfocado_atspi(OpcionesCampoAtspi opciones = {});
