#pragma once

#include "comun/resultado.hpp"
#include "motor/puertos.hpp"
#include "motor/tipos.hpp"
#include "plataforma/audio.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The recorder: captures the default microphone while a dictation runs and turns what it captured into
// a 16 kHz mono 16-bit PCM WAV held in memory.

inline constexpr std::uint32_t FRECUENCIA_WAV = 16000;

// One capture's samples, shared by the recorder and the running stream's data callback.
struct MuestrasCompartidas {
    std::mutex candado;
    std::vector<std::int16_t> muestras;
};

// The data callback's work on one buffer: the first channel of each frame (a short last frame
// included), clamped and scaled to 16 bits. Appends to `destino`; never throws (on lack of memory the
// buffer is dropped).
void anadir_muestras(std::vector<std::int16_t>& destino, const float* datos, std::size_t cuantas,
                     std::uint32_t canales) noexcept;
std::int16_t a_16_bits(float x);

// `muestras` at a rate of r × 16 kHz brought to 16 kHz: floor(n / r) samples.
std::vector<std::int16_t> remuestrear_16k(const std::vector<std::int16_t>& muestras, double r);

// 44-byte header (plain 16-byte PCM format chunk) and the samples, little-endian.
Resultado<BytesWav> codificar_wav(const std::vector<std::int16_t>& muestras, std::uint32_t frecuencia);

// All operations run on the engine thread.
class Grabadora final : public PuertoGrabadora {
public:
    explicit Grabadora(Microfono& microfono);
    ~Grabadora() override;
    Grabadora(const Grabadora&) = delete;
    Grabadora& operator=(const Grabadora&) = delete;

    // Starts capture. Errors: "no hay micrófono disponible", or the audio library's text.
    Hecho iniciar_grabacion() override;
    // Stops capture and encodes what was captured; the samples stay until the next start or cancel.
    Resultado<BytesWav> detener_grabacion() override;
    // Stops capture and discards the samples.
    void cancelar_grabacion() override;
    // Seconds captured (or, after a stop, of the stopped recording).
    float duracion_grabacion() override;

    std::uint32_t frecuencia() const { return frecuencia_; }

private:
    Microfono& microfono_;
    std::unique_ptr<FlujoEntrada> flujo_;
    std::shared_ptr<MuestrasCompartidas> muestras_;
    std::uint32_t frecuencia_ = FRECUENCIA_WAV;
};
