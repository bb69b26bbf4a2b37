// A 600-second recording (the cap) turned into the 16 kHz WAV that is sent: copy, resampling and
// encoding, as a stop does. Goal: under 1 s.
#include "motor/grabacion.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void ConversionA16k(benchmark::State& estado) {
    const auto frecuencia = static_cast<std::uint32_t>(estado.range(0));
    std::vector<std::int16_t> muestras(600ull * frecuencia);
    for (std::size_t i = 0; i < muestras.size(); ++i)
        muestras[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05) + (i * 7919 % 2001) -
                                                1000);
    for (auto _ : estado) {
        std::vector<std::int16_t> copia = muestras;
        auto salida = remuestrear_16k(copia, frecuencia / 16000.0);
        auto wav = codificar_wav(salida, 16000);
        benchmark::DoNotOptimize(wav);
    }
    estado.SetLabel("600 s a " + std::to_string(frecuencia) + " Hz");
}
BENCHMARK(ConversionA16k)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

namespace {

// The two steps apart: resampling 600 s at 48 kHz, and writing the WAV of 600 s at 16 kHz.
void SoloRemuestreo(benchmark::State& estado) {
    std::vector<std::int16_t> muestras(600ull * 48000);
    for (std::size_t i = 0; i < muestras.size(); ++i)
        muestras[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.05));
    for (auto _ : estado) benchmark::DoNotOptimize(remuestrear_16k(muestras, 3.0));
}
BENCHMARK(SoloRemuestreo)->Unit(benchmark::kMillisecond)->Iterations(3);

void SoloWav(benchmark::State& estado) {
    std::vector<std::int16_t> muestras(600ull * 16000, 100);
    for (auto _ : estado) benchmark::DoNotOptimize(codificar_wav(muestras, 16000));
}
BENCHMARK(SoloWav)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
