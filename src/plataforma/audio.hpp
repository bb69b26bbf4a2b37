#pragma once

#include "comun/resultado.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Capture from the default microphone.

// The layout a capture of the default input is opened with.
struct ConfigEntrada {
    std::uint32_t canales = 0;
    std::uint32_t frecuencia = 0;  // Hz
};

// A running capture. Destroying it stops the capture and releases the device; once the destructor has
// returned no callback of this stream runs again.
class FlujoEntrada {
public:
    virtual ~FlujoEntrada() = default;
};

// Interleaved 32-bit float samples, `cuantas` values (not frames). Runs on the audio library's thread:
// it must not throw, log or block beyond one short lock.
using AlRecibirAudio = std::function<void(const float* muestras, std::size_t cuantas)>;
// A stream error while capturing, with the library's text. Runs on the audio library's thread.
using AlFallarAudio = std::function<void(const std::string& error)>;

class Microfono {
public:
    virtual ~Microfono() = default;
    // The layout to open the default input with: 16 kHz mono where the sound system converts to it,
    // otherwise the device's own. "no hay micrófono disponible" when there is none (no sound server
    // included); otherwise the library's text. Never waits long for an absent server. Engine thread.
    virtual Resultado<ConfigEntrada> configuracion() = 0;
    // Opens and starts a stream on the default input with that layout, as 32-bit floats. Engine thread.
    virtual Resultado<std::unique_ptr<FlujoEntrada>> abrir(const ConfigEntrada& configuracion,
                                                           AlRecibirAudio al_recibir, AlFallarAudio al_fallar) = 0;
};
