#include "motor/atajo.hpp"

#include <fmt/format.h>

namespace {

PasoAtajo igual(EstadoAtajo e, AccionAtajo::Tipo a = AccionAtajo::Nada) { return {e, {a}}; }
PasoAtajo a_reposo(AccionAtajo::Tipo a) { return {{EstadoAtajo::Reposo}, {a}}; }

}  // namespace

PasoAtajo paso_atajo(EstadoAtajo estado, EventoAtajo evento) {
    using E = EventoAtajo;
    using A = AccionAtajo;
    if (evento.tipo == E::Diccionario) return a_reposo(A::GuardarPalabra);
    switch (estado.tipo) {
        case EstadoAtajo::Reposo:
            if (evento.tipo == E::ComboAbajo)
                return {{EstadoAtajo::Pulsando, evento.ms}, {A::Empezar, ModoDictado::Sosteniendo}};
            return igual(estado);
        case EstadoAtajo::Pulsando:
            switch (evento.tipo) {
                case E::ComboArriba: {
                    const std::uint64_t d = evento.ms > estado.ms ? evento.ms - estado.ms : 0;
                    if (d >= PULSACION_LARGA_MS) return a_reposo(A::Terminar);
                    return igual({EstadoAtajo::EsperaSegundoToque, evento.ms + ESPERA_SEGUNDO_TOQUE_MS});
                }
                case E::Escape: return a_reposo(A::Cancelar);
                case E::Tope: return a_reposo(A::Terminar);
                default: return igual(estado);
            }
        case EstadoAtajo::EsperaSegundoToque:
            switch (evento.tipo) {
                case E::ComboAbajo: return {{EstadoAtajo::Fijado}, {A::Fijar}};
                case E::Escape: return a_reposo(A::Cancelar);
                case E::Tope: return a_reposo(A::Terminar);
                case E::Tic: return evento.ms >= estado.ms ? a_reposo(A::Cancelar) : igual(estado);
                default: return igual(estado);
            }
        case EstadoAtajo::Fijado:
            switch (evento.tipo) {
                case E::ComboAbajo:
                case E::Ok:
                case E::Tope: return a_reposo(A::Terminar);
                case E::Escape:
                case E::Cancelar: return a_reposo(A::Cancelar);
                default: return igual(estado);
            }
    }
    return igual(estado);
}

AvanceAtajo avanzar_atajo(EstadoAtajo& estado_atajo, bool& tope_alcanzado, std::uint64_t& ultima_actividad,
                          EventoAtajo evento, const std::function<float()>& duracion_s,
                          const std::function<std::uint64_t()>& ahora_ms) {
    AvanceAtajo avance;
    if (estado_atajo.tipo != EstadoAtajo::Reposo && duracion_s() > TOPE_GRABACION_S) {
        avance.lineas.push_back(
            fmt::format("[atajo] tope de {} s: se cierra y se transcribe lo dicho", TOPE_GRABACION_S));
        tope_alcanzado = true;
        evento = {EventoAtajo::Tope};
    }
    const PasoAtajo paso = paso_atajo(estado_atajo, evento);
    estado_atajo = paso.estado;
    avance.accion = paso.accion;
    avance.evento = evento;
    if (evento.tipo == EventoAtajo::Tic) return avance;
    avance.lineas.push_back(
        fmt::format("[atajo] {} {} -> {}", ahora_ms(), texto_evento(evento), texto_accion(paso.accion)));
    ultima_actividad = ahora_ms();
    return avance;
}

std::string texto_evento(EventoAtajo evento) {
    switch (evento.tipo) {
        case EventoAtajo::ComboAbajo: return fmt::format("ComboAbajo({})", evento.ms);
        case EventoAtajo::ComboArriba: return fmt::format("ComboArriba({})", evento.ms);
        case EventoAtajo::Escape: return "Escape";
        case EventoAtajo::Ok: return "Ok";
        case EventoAtajo::Cancelar: return "Cancelar";
        case EventoAtajo::Diccionario: return "Diccionario";
        case EventoAtajo::Tope: return "Tope";
        case EventoAtajo::Tic: return fmt::format("Tic({})", evento.ms);
    }
    return "?";
}

std::string texto_accion(AccionAtajo accion) {
    switch (accion.tipo) {
        case AccionAtajo::Empezar:
            return accion.modo == ModoDictado::Sosteniendo ? "Empezar(Sosteniendo)" : "Empezar(ManosLibres)";
        case AccionAtajo::Fijar: return "Fijar";
        case AccionAtajo::Terminar: return "Terminar";
        case AccionAtajo::Cancelar: return "Cancelar";
        case AccionAtajo::GuardarPalabra: return "GuardarPalabra";
        case AccionAtajo::Nada: return "Nada";
    }
    return "?";
}

const char* texto_modo(ModoDictado modo) { return modo == ModoDictado::Sosteniendo ? "sosteniendo" : "manoslibres"; }
