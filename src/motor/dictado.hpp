#pragma once

#include "comun/canal.hpp"
#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "motor/pendiente.hpp"
#include "motor/tipos.hpp"
#include "plataforma/http.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The dictation request: the WAV and a small JSON configuration posted to the transcription function,
// the reply turned into a ResultadoDictado.

inline constexpr std::string_view RUTA_DICTADO = "/functions/v1/dictate";
inline constexpr std::uint64_t BYTES_POR_SEGUNDO_WAV = 32000;
inline constexpr std::uint64_t PLAZO_BASE_DICTADO_S = 60;

// The configuration part: compact JSON, keys in byte order.
std::string config_dictado(const Tono& tono, const std::vector<std::string>& palabras,
                           std::string_view emojis = "SUTIL");

// Seconds allowed for the whole request: one per 32,000 bytes of WAV (a second of audio) plus the base.
std::uint64_t plazo_dictado_s(std::size_t bytes_wav, std::uint64_t base_s = PLAZO_BASE_DICTADO_S);

// The result of a reply with that status and body.
ResultadoDictado leer_respuesta_dictado(std::uint16_t estado, const std::string& cuerpo);

// What a request needs from the rest of the program. Shared by every request thread: the members are
// callable from any thread.
struct EntornoDictado {
    FabricaHttp& http;
    std::string url_servicio;                                       // scheme and host, no trailing slash
    std::function<Resultado<std::string>()> token;                  // a valid access token, or the session's message
    std::function<json()> ajustes = [] { return json::object(); };  // read at every request
    std::uint64_t plazo_base_s = PLAZO_BASE_DICTADO_S;
};

// One request: token, multipart POST with the time-out of the WAV's size, the reply read.
ResultadoDictado enviar_dictado(const EntornoDictado& entorno, const BytesWav& wav, const Tono& tono,
                                const std::vector<std::string>& palabras);

// Body of a request thread (started by HilosMotor): keeps its recording on disk while the request is
// unfinished and after it fails (motor/pendiente.hpp), and sends exactly one result. Never throws.
void hilo_dictado(std::shared_ptr<const EntornoDictado> entorno, Emisor<ResultadoDictado> emisor, BytesWav wav,
                  std::vector<std::string> palabras, Tono tono) noexcept;
