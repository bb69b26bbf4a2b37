#pragma once

#include "comun/canal.hpp"
#include "comun/json.hpp"
#include "motor/tipos.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The dictation request: the WAV and a small JSON configuration posted to the transcription function,
// the reply turned into a ResultadoDictado.

inline constexpr std::string_view RUTA_DICTADO = "/functions/v1/dictate";
inline constexpr std::string_view ARCHIVO_PENDIENTE = "dictado-pendiente.wav";
inline constexpr std::uint64_t BYTES_POR_SEGUNDO_WAV = 32000;
inline constexpr std::uint64_t PLAZO_BASE_DICTADO_S = 60;

// The emoji level sent: the settings' `emojis` when it holds one of the settings page's three values
// ("SUTIL", "NINGUNO", "NORMAL"), otherwise "SUTIL".
std::string nivel_emojis(const json& ajustes);

// The configuration part: compact JSON, keys in byte order.
std::string config_dictado(const Tono& tono, const std::vector<std::string>& palabras,
                           std::string_view emojis = "SUTIL");

// Seconds allowed for the whole request: one per 32,000 bytes of WAV (a second of audio) plus the base.
std::uint64_t plazo_dictado_s(std::size_t bytes_wav, std::uint64_t base_s = PLAZO_BASE_DICTADO_S);

// The pending file dictado-pendiente.wav in the per-user folder: written before a request, deleted after
// its success only while it still holds that request's bytes (a later dictation may have replaced them).
// Nothing is reported: without a folder, or when the disk refuses, nothing happens.
void guardar_pendiente(const BytesWav& wav);
void borrar_pendiente(const BytesWav& wav);

// The result of a reply with that status and body.
ResultadoDictado leer_respuesta_dictado(std::uint16_t estado, const std::string& cuerpo);
