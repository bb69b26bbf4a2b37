#pragma once

#include "motor/estado_motor.hpp"
#include "motor/isla.hpp"
#include "motor/sonidos.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The dictation engine: one long-lived thread that owns the recorder, the history connection, the
// hotkey machine and the pending UI states, and is reached by other threads only through channels.

inline constexpr std::uint64_t INTERVALO_WEBVIEW_MS = 1'800'000;
inline constexpr std::uint64_t QUIETUD_REINICIO_MS = 300'000;
// The turn's pace while a recording runs (its length is read every turn for the cap) and while a
// restart waits for a window to be hidden.
inline constexpr std::uint64_t RITMO_TURNO_MS = 40;

class Motor {
public:
    // Each turn waits for a key event until the next thing it has to do without one (see
    // `fin_de_espera`); `espera_maxima`, when given, bounds that wait further (the tests' turns).
    Motor(ContextoMotor contexto, PuertosMotor puertos,
          std::optional<std::chrono::milliseconds> espera_maxima = std::nullopt);

    // Engine start: history database, greeting, runtime version, initial values.
    void arrancar();
    // One turn. False once the engine has to end: every sender of the key channel is gone, or a worker
    // thread could not be created.
    bool turno();

    const EstadoMotor& estado() const { return estado_; }

private:
    // Turn steps.
    void atender_resultado(DictadoRecibido recibido);
    void atender_rescate(std::string texto);
    void atender_respuesta_rescate(RespuestaRescate respuesta);
    void atender_propuesta(const PropuestaCorreccion& propuesta);
    void atender_respuesta_correccion(const RespuestaCorreccion& respuesta);
    // Steps the hotkey machine with one event and carries out its action.
    void atender_evento(const EventoAtajo& evento);
    void tomar_teclas_esperando();
    void ejecutar(const AvanceAtajo& avance);
    void vigilar_webview(std::uint64_t ahora);
    // The clock time at which the turn's wait ends when no message comes.
    std::uint64_t fin_de_espera(std::uint64_t ahora) const;

    // Actions of the hotkey machine.
    void empezar(ModoDictado modo);
    void fijar();
    void terminar();
    void cancelar(EventoAtajo evento);
    void guardar_palabra();

    // False when the combination was pressed while the field was looked up: the result waits.
    bool entregar_texto(const std::string& texto, const ContextoPrograma& programa, bool tope);
    void fallo_dictado(const ErrorDictado& error);
    // The history, opened again when the open at start (or the last try) failed.
    PuertoHistorial* historial_reabierto();

    // UI states and sounds.
    void emitir_estado(EstadoIsla estado, std::optional<ModoDictado> modo);
    void reproducir_sonido(Sonido sonido);
    void programar_estado(EstadoIsla estado, std::uint64_t retraso_ms);
    void vaciar_pendientes();
    void atender_pendientes(std::uint64_t ahora);
    void mostrar_isla();
    void ocultar_isla();
    void mostrar_rescate(const std::string& texto);
    bool grabando() const;
    ModoDictado modo_actual() const;

    void registrar(const std::string& linea);
    void avisar(const std::string& linea);
    std::uint64_t ahora_ms();
    // A worker thread could not be created: the engine ends, the program runs on without it.
    void sin_hilo();

    ContextoMotor ctx_;
    PuertosMotor puertos_;
    std::optional<std::chrono::milliseconds> espera_maxima_;
    EstadoMotor estado_;
    bool acabado_ = false;
};

// The engine thread's body: start, then turns until the engine ends.
void maquina_atajo(ContextoMotor contexto, PuertosMotor puertos);
void hilo_motor(ContextoMotor contexto, PuertosMotor puertos);

// Debug form of a text: between double quotation marks, with quotation marks, backslashes and control
// characters escaped.
std::string forma_depuracion(std::string_view texto);
