#pragma once

#include "comun/canal.hpp"
#include "motor/atajo.hpp"
#include "motor/isla.hpp"
#include "motor/puertos.hpp"
#include "motor/tipos.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A dictation result as it reaches the engine: the request's outcome together with the foreground
// program and the cap mark of the recording it came from, so that overlapping dictations each store
// and show their own.
struct DictadoRecibido {
    ResultadoDictado resultado;
    ContextoPrograma contexto;
    bool tope = false;
};

// What setup hands to the engine thread, which owns it from then on. The sending ends other threads
// use are separate copies (the hook, the three listeners); the engine copies the three senders below
// into each worker thread.
struct ContextoMotor {
    std::shared_ptr<PuertoVentana> ventana_isla;
    std::shared_ptr<PuertoAplicacion> app;
    Receptor<DictadoRecibido> resultados;
    Emisor<std::string> emisor_rescates;
    Emisor<PropuestaCorreccion> emisor_propuestas;
    std::shared_ptr<PuertoVentana> ventana_rescate;
    Receptor<std::string> rescates;
    Receptor<RespuestaRescate> respuestas_rescate;
    Receptor<PropuestaCorreccion> propuestas;
    std::shared_ptr<PuertoVentana> ventana_correccion;
    Receptor<RespuestaCorreccion> respuestas_correccion;
    Receptor<EventoAtajo> eventos;  // from the keyboard hook
    Receptor<EventoAtajo> botones;  // Ok or Cancelar from the floating window
    Emisor<DictadoRecibido> emisor_resultados;
    bool saludar = false;
};

// The sending ends that setup gives the three reply listeners, made together with the engine's
// channels by `crear_canales_motor`.
struct EmisoresEscuchas {
    Emisor<EventoAtajo> botones;
    Emisor<RespuestaRescate> respuestas_rescate;
    Emisor<RespuestaCorreccion> respuestas_correccion;
};

// Creates the six channels of the replies and results: their receiving ends and the engine's own
// senders go into `contexto`, the listeners' senders are returned. The windows, `app`, `eventos`
// and `saludar` are left for the caller to fill.
EmisoresEscuchas crear_canales_motor(ContextoMotor& contexto);

// The engine's own state; lives on the engine thread alone.
struct EstadoMotor {
    std::unique_ptr<PuertoGrabadora> grabadora;
    std::unique_ptr<PuertoHistorial> base_historial;  // null without a database
    PendientesIsla pendientes;
    EstadoAtajo estado_atajo;
    bool tope_alcanzado = false;
    std::uint64_t ultima_actividad = 0;
    Tono tono = "MEDIO";
    ContextoPrograma contexto_programa;
    std::string ultimo_texto;
    bool principal_mostrada = false;
    // Requests sent and not yet answered.
    std::uint32_t en_curso = 0;
    std::optional<std::string> version_inicial;
    std::uint64_t proxima_revision = 0;
    bool reinicio_pendiente = false;
    // The combination is physically held (a press seen and its release not yet): results wait, since
    // the paste's injected keys would mix with the held ones.
    bool combo_sostenido = false;
    // A text result whose field was looked up while a new press came in: it waits for the release.
    std::optional<DictadoRecibido> retenido;
    // The text the rescue window shows, which its "copiar" copies.
    std::string texto_rescate;
};
