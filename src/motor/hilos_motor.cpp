#include "motor/hilos_motor.hpp"

#include "comun/hilo.hpp"
#include "motor/verificacion.hpp"
#include "motor/vigilante.hpp"

#include <atomic>
#include <thread>

HilosMotor::HilosMotor(CuerpoDictado dictado, std::shared_ptr<LectorCampo> lector,
                       std::function<void(const std::string&)> registrar)
    : dictado_(std::move(dictado)), lector_(std::move(lector)), registrar_(std::move(registrar)) {}

Hecho HilosMotor::lanzar_dictado(Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras,
                                 Tono tono) {
    auto enviado = std::make_shared<std::atomic<bool>>(false);
    Emisor<ResultadoDictado> vigilado = emisor.convertido<ResultadoDictado>([enviado](ResultadoDictado&& r) {
        enviado->store(true);
        return std::move(r);
    });
    constexpr const char* LUGAR = "[atajo] el hilo de dictado";
    return lanzar_hilo(LUGAR, [cuerpo = dictado_, emisor = std::move(emisor), vigilado = std::move(vigilado), enviado,
                               wav = std::move(wav), palabras = std::move(palabras), tono = std::move(tono)]() mutable {
        try {
            cuerpo(std::move(vigilado), std::move(wav), std::move(palabras), std::move(tono));
        } catch (...) {
            informar_excepcion(LUGAR);
            // The engine counts dictations in flight: each one must come back, even one that broke.
            if (!enviado->load())
                emisor.enviar(ErrorDictado{ErrorDictado::Otro, "el dictado terminó de forma anormal"});
        }
    });
}

Hecho HilosMotor::lanzar_verificacion(Emisor<std::string> emisor, std::string texto) {
    return ::lanzar_verificacion(std::move(emisor), std::move(texto), lector_, registrar_);
}

Hecho HilosMotor::lanzar_vigilante(std::string texto, Emisor<PropuestaCorreccion> emisor) {
    return ::lanzar_vigilante(std::move(texto), std::move(emisor), lector_);
}
