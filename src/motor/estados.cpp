#include "motor/motor.hpp"

#include "comun/json.hpp"
#include "plataforma/sonido.hpp"

bool Motor::grabando() const { return estado_.estado_atajo.tipo != EstadoAtajo::Reposo; }

ModoDictado Motor::modo_actual() const {
    return estado_.estado_atajo.tipo == EstadoAtajo::Fijado ? ModoDictado::ManosLibres : ModoDictado::Sosteniendo;
}

void Motor::emitir_estado(const std::string& estado, std::optional<ModoDictado> modo) {
    const json carga = {{"estado", estado}, {"modo", modo ? texto_modo(*modo) : ""}};
    (void)ctx_.app->emitir("sibra://estado", volcar_json(carga));
}

void Motor::reproducir_sonido(Sonido sonido) {
    if (puertos_.datos->sonidos_activos()) puertos_.sonidos->reproducir(bytes_sonido(sonido));
}

void Motor::programar_estado(const std::string& estado, std::uint64_t retraso_ms) {
    estado_.pendientes.push_back({estado, ahora_ms() + retraso_ms});
}

void Motor::vaciar_pendientes() { estado_.pendientes.clear(); }

void Motor::atender_pendientes(std::uint64_t ahora) {
    while (!estado_.pendientes.empty() && estado_.pendientes.front().vence <= ahora) {
        EstadoPendiente pendiente = std::move(estado_.pendientes.front());
        estado_.pendientes.erase(estado_.pendientes.begin());
        if (grabando()) {
            // A recording runs: the window goes back to showing it instead of resting.
            emitir_estado("escuchando", modo_actual());
            continue;
        }
        emitir_estado(pendiente.estado, std::nullopt);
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
