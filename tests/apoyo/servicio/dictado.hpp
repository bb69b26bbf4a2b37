#pragma once

#include "apoyo/servicio/servicio_pruebas.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// /functions/v1/dictate of the test back end. It needs a live access token, checks the multipart body
// (an "audio" part named dictado.wav of type audio/wav, and a "config" text part that is JSON), records
// what arrived, and answers with the scripted texts. Statuses, other bodies and delays come from
// ServicioPruebas::guionizar on RUTA_DICTADO_PRUEBAS.

inline constexpr const char* RUTA_DICTADO_PRUEBAS = "/functions/v1/dictate";

struct DictadoRecibido {
    std::string autorizacion;
    std::vector<std::string> partes;  // names, in order
    std::string audio;
    std::string archivo_audio, tipo_audio;
    std::string config;
    std::string archivo_config, tipo_config;
};

struct DictadoPruebas {
    std::mutex candado;
    std::string crudo = "hola mundo";
    std::optional<std::string> limpio = std::string("Hola, mundo.");
    std::vector<DictadoRecibido> recibidos;
};

// The dictation state of one test back end (created on first use).
DictadoPruebas& dictado_pruebas(ServicioPruebas& servicio);

void modulo_dictado(httplib::Server& servidor, ServicioPruebas& servicio);
