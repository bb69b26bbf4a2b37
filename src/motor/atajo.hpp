#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The hotkey state machine: key, button and engine events in, one action out. Pure logic; the engine
// supplies the time and the recording's length and writes the log lines a step produces.

inline constexpr std::uint64_t PULSACION_LARGA_MS = 250;
inline constexpr std::uint64_t ESPERA_SEGUNDO_TOQUE_MS = 400;
inline constexpr float TOPE_GRABACION_S = 600.0f;

// Times are readings of the process's millisecond clock, so hook and engine times compare directly.
struct EventoAtajo {
    enum Tipo : std::uint8_t { ComboAbajo, ComboArriba, Escape, Ok, Cancelar, Diccionario, Tope, Tic };
    Tipo tipo = Tic;
    std::uint64_t ms = 0;  // ComboAbajo, ComboArriba and Tic only
    bool operator==(const EventoAtajo&) const = default;
};

enum class ModoDictado { Sosteniendo, ManosLibres };

struct AccionAtajo {
    enum Tipo : std::uint8_t { Empezar, Fijar, Terminar, Cancelar, GuardarPalabra, Nada };
    Tipo tipo = Nada;
    ModoDictado modo = ModoDictado::Sosteniendo;  // Empezar only
    bool operator==(const AccionAtajo&) const = default;
};

struct EstadoAtajo {
    enum Tipo : std::uint8_t { Reposo, Pulsando, EsperaSegundoToque, Fijado };
    Tipo tipo = Reposo;
    std::uint64_t ms = 0;  // press time in Pulsando, deadline in EsperaSegundoToque
    bool operator==(const EstadoAtajo&) const = default;
};

struct PasoAtajo {
    EstadoAtajo estado;
    AccionAtajo accion;
};

// Total: every state takes every event.
PasoAtajo paso_atajo(EstadoAtajo estado, EventoAtajo evento);

struct AvanceAtajo {
    AccionAtajo accion;
    EventoAtajo evento;               // as used: the cap replaces the turn's event by Tope
    std::vector<std::string> lineas;  // log lines, at most two, in order
};

// One step inside an engine turn. `duracion_s` is read only outside Reposo; `ahora_ms` is read for
// the log line and again for the last-activity time.
AvanceAtajo avanzar_atajo(EstadoAtajo& estado_atajo, bool& tope_alcanzado, std::uint64_t& ultima_actividad,
                          EventoAtajo evento, const std::function<float()>& duracion_s,
                          const std::function<std::uint64_t()>& ahora_ms);

std::string texto_evento(EventoAtajo evento);
std::string texto_accion(AccionAtajo accion);
// "sosteniendo" or "manoslibres", as the pages see the mode.
const char* texto_modo(ModoDictado modo);
