#include "motor/grabacion.hpp"

#include "datos/bitacora.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Samples kept in reserve at the start, so the audio thread rarely allocates.
constexpr std::size_t SEGUNDOS_RESERVA = 60;

void escribir_u32(BytesWav& b, std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void anadir_u16(BytesWav& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void anadir_u32(BytesWav& b, std::uint32_t v) {
    anadir_u16(b, static_cast<std::uint16_t>(v));
    anadir_u16(b, static_cast<std::uint16_t>(v >> 16));
}

void anadir_texto(BytesWav& b, const char (&t)[5]) { b.insert(b.end(), t, t + 4); }

// floor(x) as an unsigned count: negative or NaN gives 0, too large the largest value.
std::uint64_t piso_sin_signo(double x) {
    if (std::isnan(x) || x <= 0.0) return 0;
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(std::floor(x));
}

}  // namespace

std::int16_t a_16_bits(float x) {
    if (std::isnan(x)) return 0;
    float v = std::clamp(x, -1.0f, 1.0f) * 32767.0f;
    v = std::clamp(v, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(v);
}

void anadir_muestras(std::vector<std::int16_t>& destino, const float* datos, std::size_t cuantas,
                     std::uint32_t canales) noexcept {
    const std::size_t c = canales == 0 ? 1 : canales;
    try {
        destino.reserve(destino.size() + (cuantas + c - 1) / c);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (std::size_t i = 0; i < cuantas; i += c) destino.push_back(a_16_bits(datos[i]));
}

std::vector<std::int16_t> remuestrear_16k(const std::vector<std::int16_t>& muestras, double r) {
    // Box average: each output sample is the truncated mean of its slot of inputs. The recorders ask the
    // sound system for 16 kHz, so this runs only for a device that refuses it.
    const std::uint64_t n = muestras.size();
    const std::uint64_t m = piso_sin_signo(static_cast<double>(n) / r);
    if (m == 0) return {};
    std::vector<std::int16_t> salida;
    try {
        salida.resize(m);
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (std::uint64_t i = 0; i < m; ++i) {
        const std::uint64_t a = piso_sin_signo(static_cast<double>(i) * r);
        const std::uint64_t b = piso_sin_signo(static_cast<double>(i + 1) * r);
        const std::uint64_t e = std::max(a + 1, std::min(b, n));
        std::int64_t suma = 0;
        for (std::uint64_t k = a; k < e && k < n; ++k) suma += muestras[k];
        salida[i] = static_cast<std::int16_t>(suma / static_cast<std::int64_t>(e - a));
    }
    return salida;
}

Resultado<BytesWav> codificar_wav(const std::vector<std::int16_t>& muestras, std::uint32_t frecuencia) {
    const std::uint64_t datos = 2ull * muestras.size();
    if (datos > std::numeric_limits<std::uint32_t>::max() - 36u)
        return fallo("la grabación es demasiado larga para un WAV");
    BytesWav wav;
    try {
        wav.reserve(44 + datos);
        anadir_texto(wav, "RIFF");
        anadir_u32(wav, 0);
        anadir_texto(wav, "WAVE");
        anadir_texto(wav, "fmt ");
        anadir_u32(wav, 16);
        anadir_u16(wav, 1);
        anadir_u16(wav, 1);
        anadir_u32(wav, frecuencia);
        anadir_u32(wav, frecuencia * 2);
        anadir_u16(wav, 2);
        anadir_u16(wav, 16);
        anadir_texto(wav, "data");
        anadir_u32(wav, 0);
        for (std::int16_t s : muestras) anadir_u16(wav, static_cast<std::uint16_t>(s));
    } catch (const std::bad_alloc&) {
        return fallo("no hay memoria para el WAV");
    }
    escribir_u32(wav, 4, static_cast<std::uint32_t>(36 + datos));
    escribir_u32(wav, 40, static_cast<std::uint32_t>(datos));
    return wav;
}

Grabadora::Grabadora(Microfono& microfono)
    : microfono_(microfono), muestras_(std::make_shared<MuestrasCompartidas>()) {}

Grabadora::~Grabadora() { flujo_.reset(); }

Hecho Grabadora::iniciar_grabacion() {
    {
        std::lock_guard candado(muestras_->candado);
        muestras_->muestras.clear();
    }
    auto configuracion = microfono_.configuracion();
    if (!configuracion) return configuracion.fallo();
    frecuencia_ = configuracion->frecuencia;
    {
        std::lock_guard candado(muestras_->candado);
        try {
            muestras_->muestras.reserve(SEGUNDOS_RESERVA * std::max<std::uint32_t>(frecuencia_, 1));
        } catch (const std::bad_alloc&) {
        }
    }
    const std::uint32_t canales = configuracion->canales;
    std::shared_ptr<MuestrasCompartidas> compartidas = muestras_;
    auto al_recibir = [compartidas, canales](const float* datos, std::size_t cuantas) {
        std::lock_guard candado(compartidas->candado);
        anadir_muestras(compartidas->muestras, datos, cuantas, canales);
    };
    auto al_fallar = [](const std::string& error) { registrar(fmt::format("[grabacion] {}", error)); };
    auto flujo = microfono_.abrir(*configuracion, std::move(al_recibir), std::move(al_fallar));
    if (!flujo) return flujo.fallo();
    flujo_ = std::move(flujo.valor());
    return {};
}

Resultado<BytesWav> Grabadora::detener_grabacion() {
    flujo_.reset();
    std::vector<std::int16_t> copia;
    {
        std::lock_guard candado(muestras_->candado);
        copia = muestras_->muestras;
    }
    if (!copia.empty() && frecuencia_ != FRECUENCIA_WAV && frecuencia_ != 0)
        copia = remuestrear_16k(copia, frecuencia_ / static_cast<double>(FRECUENCIA_WAV));
    return codificar_wav(copia, FRECUENCIA_WAV);
}

void Grabadora::cancelar_grabacion() {
    flujo_.reset();
    std::lock_guard candado(muestras_->candado);
    muestras_->muestras.clear();
}

float Grabadora::duracion_grabacion() {
    std::size_t cuantas;
    {
        std::lock_guard candado(muestras_->candado);
        cuantas = muestras_->muestras.size();
    }
    return static_cast<float>(cuantas) / static_cast<float>(std::max<std::uint32_t>(frecuencia_, 1));
}
