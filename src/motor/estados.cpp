#include "motor/motor.hpp"

#include "motor/escuchas.hpp"
#include "plataforma/sonido.hpp"

bool Motor::grabando() const { return estado_.estado_atajo.tipo != EstadoAtajo::Reposo; }

ModoDictado Motor::modo_actual() const {
    return estado_.estado_atajo.tipo == EstadoAtajo::Fijado ? ModoDictado::ManosLibres : ModoDictado::Sosteniendo;
}

void Motor::emitir_estado(EstadoIsla estado, std::optional<ModoDictado> modo) {
    (void)ctx_.app->emitir(EVENTO_ESTADO, carga_estado_isla(estado, modo));
}

void Motor::reproducir_sonido(Sonido sonido) {
    if (puertos_.datos->sonidos_activos()) puertos_.sonidos->reproducir(bytes_sonido(sonido));
}

void Motor::programar_estado(EstadoIsla estado, std::uint64_t retraso_ms) {
    estado_.pendientes.programar(estado, ahora_ms() + retraso_ms);
}

void Motor::vaciar_pendientes() { estado_.pendientes.vaciar(); }

void Motor::atender_pendientes(std::uint64_t ahora) {
    while (std::optional<EstadoIsla> pendiente = estado_.pendientes.tomar_vencido(ahora)) {
        if (grabando()) {
            // A recording runs: the window goes back to showing it instead of resting.
            emitir_estado(EstadoIsla::Escuchando, modo_actual());
            continue;
        }
        emitir_estado(*pendiente, std::nullopt);
        ocultar_isla();
    }
}

void Motor::mostrar_isla() {
    (void)ctx_.ventana_isla->mostrar();
    ctx_.ventana_isla->poner_encima();
}

void Motor::ocultar_isla() { (void)ctx_.ventana_isla->ocultar(); }

void Motor::mostrar_rescate(const std::string& texto) {
    estado_.texto_rescate = texto;
    ctx_.app->mostrar_rescate(*ctx_.ventana_rescate, texto);
}
