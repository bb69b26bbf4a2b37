#pragma once

#include <cstdint>
#include <span>

// Plays short sounds in the background.
class ReproductorSonido {
public:
    virtual ~ReproductorSonido() = default;
    // Starts playing a complete RIFF/WAVE file (16-bit PCM, any chunks between "fmt " and "data") and
    // returns at once; a sound still playing may be cut or overlapped. The bytes must outlive the sound
    // (the embedded sounds do). Failures are dropped. Callable from any thread.
    virtual void reproducir(std::span<const std::uint8_t> wav) = 0;
};
