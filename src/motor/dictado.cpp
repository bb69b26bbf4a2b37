#include "motor/dictado.hpp"

#include "comun/informe.hpp"
#include "comun/texto.hpp"
#include "datos/ajustes.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

std::string config_dictado(const Tono& tono, const std::vector<std::string>& palabras, std::string_view emojis) {
    json config = json::object();
    config["cleanupLevel"] = "LIMPIO";
    config["dictionary"] = palabras;
    config["emojiLevel"] = std::string(emojis);
    config["languageCode"] = "es";
    config["modelId"] = "claude-haiku-4-5";
    config["tone"] = tono;
    config["variant"] = "LATAM_MX";
    return volcar_json(config);
}

std::uint64_t plazo_dictado_s(std::size_t bytes_wav, std::uint64_t base_s) {
    return bytes_wav / BYTES_POR_SEGUNDO_WAV + base_s;
}

ResultadoDictado leer_respuesta_dictado(std::uint16_t estado, const std::string& cuerpo) {
    switch (estado) {
        case 200: break;
        case 401: return ErrorDictado{ErrorDictado::Caducado, {}};
        case 413: return ErrorDictado{ErrorDictado::AudioEnorme, {}};
        case 502: return ErrorDictado{ErrorDictado::TranscripcionFallo, {}};
        default: return ErrorDictado{ErrorDictado::Otro, fmt::format("respuesta {}: {}", estado, extracto(cuerpo))};
    }
    auto leido = leer_json(cuerpo);
    if (!leido) return ErrorDictado{ErrorDictado::Otro, leido.error()};
    const json& valor = leido.valor();
    if (!valor.is_object()) return ErrorDictado{ErrorDictado::Otro, "la respuesta no trae rawText"};
    auto crudo = valor.find("rawText");
    if (crudo == valor.end() || !crudo->is_string())
        return ErrorDictado{ErrorDictado::Otro, "la respuesta no trae rawText"};
    // The text is cleaned here once, so that the paste, the history and the rescue card hold the same.
    auto limpio = valor.find("cleanText");
    if (limpio != valor.end() && limpio->is_string())
        return RespuestaDictado{texto_sin_controles(limpio->get_ref<const std::string&>())};
    return RespuestaDictado{texto_sin_controles(crudo->get_ref<const std::string&>())};
}

ResultadoDictado enviar_dictado(const EntornoDictado& entorno, const BytesWav& wav, const Tono& tono,
                                const std::vector<std::string>& palabras) {
    auto token = entorno.token ? entorno.token() : Resultado<std::string>(fallo("sin sesión"));
    if (!token) return ErrorDictado{ErrorDictado::SinToken, {}};
    const std::uint64_t plazo_s = plazo_dictado_s(wav.size(), entorno.plazo_base_s);
    const auto plazo = std::chrono::milliseconds(plazo_s * 1000);

    PeticionHttp peticion;
    peticion.metodo = "POST";
    peticion.url = entorno.url_servicio + std::string(RUTA_DICTADO);
    peticion.cabeceras.emplace_back("Authorization", "Bearer " + token.valor());
    peticion.partes.push_back(
        ParteFormulario{"audio", std::string(wav.begin(), wav.end()), "dictado.wav", "audio/wav"});
    peticion.partes.push_back(
        ParteFormulario{"config", config_dictado(tono, palabras, ajuste_emojis(entorno.ajustes())), "", ""});

    auto cliente = entorno.http.cliente(plazo);
    if (!cliente) return ErrorDictado{ErrorDictado::Otro, cliente.error()};
    const auto inicio = std::chrono::steady_clock::now();
    auto respuesta = cliente.valor()->enviar(peticion);
    if (!respuesta) {
        // The service did answer, with more than we take: not a network fault.
        if (respuesta.error() == RESPUESTA_HTTP_ENORME) return ErrorDictado{ErrorDictado::Otro, respuesta.error()};
        // The client's total time-out is the only way a failure takes the whole allowance.
        const bool vencido = std::chrono::steady_clock::now() - inicio >= plazo - std::chrono::milliseconds(50);
        return ErrorDictado{vencido ? ErrorDictado::Tardo : ErrorDictado::SinInternet, {}};
    }
    return leer_respuesta_dictado(respuesta->estado, respuesta->cuerpo);
}

void hilo_dictado(std::shared_ptr<const EntornoDictado> entorno, Emisor<ResultadoDictado> emisor, BytesWav wav,
                  std::vector<std::string> palabras, Tono tono) noexcept {
    ResultadoDictado resultado = ErrorDictado{ErrorDictado::Otro, "el dictado terminó de forma anormal"};
    PendienteId pendiente = 0;
    try {
        pendiente = guardar_pendiente(wav);
        resultado = enviar_dictado(*entorno, wav, tono, palabras);
    } catch (...) {
        informar_excepcion("[atajo] la petición de dictado");
    }
    try {
        if (std::holds_alternative<RespuestaDictado>(resultado)) borrar_pendiente(pendiente);
        else conservar_pendiente(pendiente);
    } catch (...) {
        informar_excepcion("[atajo] la grabación pendiente");
    }
    try {
        emisor.enviar(std::move(resultado));
    } catch (...) {
        informar_excepcion("[atajo] la entrega del resultado del dictado");
    }
}
