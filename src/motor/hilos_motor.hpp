#pragma once

#include "motor/insercion.hpp"
#include "motor/puertos.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The body of a dictation request: sends exactly one result on its sender.
using CuerpoDictado =
    std::function<void(Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras, Tono tono)>;

// The engine's worker threads over the real modules, each started detached.
class HilosMotor final : public PuertoHilos {
public:
    HilosMotor(CuerpoDictado dictado, std::shared_ptr<LectorCampo> lector,
               std::function<void(const std::string&)> registrar);

    // A body that ends by an exception without having sent its result sends "el dictado terminó de
    // forma anormal" instead, so the engine never waits for a request that is gone.
    Hecho lanzar_dictado(Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras,
                         Tono tono) override;
    Hecho lanzar_verificacion(Emisor<std::string> emisor, std::string texto) override;
    Hecho lanzar_vigilante(std::string texto, Emisor<PropuestaCorreccion> emisor) override;

private:
    CuerpoDictado dictado_;
    std::shared_ptr<LectorCampo> lector_;
    std::function<void(const std::string&)> registrar_;
};
