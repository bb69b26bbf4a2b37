#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The samples of a RIFF/WAVE file of 16-bit PCM, found by walking its chunks: a LIST (or any other) chunk
// may sit between "fmt " and "data". `datos` points into the file's bytes.
struct PcmWav {
    std::uint16_t canales = 0;
    std::uint32_t frecuencia = 0;
    const std::uint8_t* datos = nullptr;
    std::size_t largo = 0;  // bytes of samples, never past the file's end
};

// Nothing for anything else: not RIFF/WAVE, not 16-bit PCM, no channels, no samples.
std::optional<PcmWav> leer_wav(std::span<const std::uint8_t> wav);
