#include "plataforma/windows/sonido_playsound.hpp"

#include "escritorio_prueba.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A mono 16-bit 48 kHz tone.
std::vector<std::uint8_t> tono(int ms, int amplitud) {
    const std::uint32_t muestras = 48000u * static_cast<std::uint32_t>(ms) / 1000u;
    std::vector<std::uint8_t> w(44 + muestras * 2);
    auto u32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&w[at], &v, 4); };
    auto u16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&w[at], &v, 2); };
    std::memcpy(&w[0], "RIFF", 4);
    u32(4, static_cast<std::uint32_t>(w.size() - 8));
    std::memcpy(&w[8], "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, 48000);
    u32(28, 96000);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(&w[36], "data", 4);
    u32(40, muestras * 2);
    for (std::uint32_t i = 0; i < muestras; ++i) {
        const auto s = static_cast<std::int16_t>(amplitud * std::sin(2 * 3.14159265 * 1000 * i / 48000.0));
        std::memcpy(&w[44 + i * 2], &s, 2);
    }
    return w;
}

int pico(const std::string& crudo) {
    int p = 0;
    for (std::size_t i = 0; i + 1 < crudo.size(); i += 2) {
        std::int16_t s;
        std::memcpy(&s, &crudo[i], 2);
        p = std::max(p, std::abs(static_cast<int>(s)));
    }
    return p;
}

TEST(SonidoPlaySound, SeOyeEnElAltavoz) {
    SALTAR_SIN_ESCRITORIO();
    if (GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0) == 0) GTEST_SKIP() << "sin servidor de sonido";
    const std::string destino = nombre_temporal("altavoz.raw");
    const std::wstring archivo = ruta_z(destino);
    // The recording removes itself when it ends.
    ASSERT_TRUE(
        correr_en_linux("timeout 20 parec -d speaker.monitor --raw --format=s16le --rate=48000 --channels=1 > " +
                        destino + "; rm -f " + destino));
    // The monitor gives silence from the moment it is connected.
    ASSERT_TRUE(esperar_hasta([&] { return tamano_archivo(archivo) > 4800; }, 5000));
    static const std::vector<std::uint8_t> wav = tono(400, 20000);
    auto reproductor = crear_reproductor_playsound();
    // Under wine the first sound of a process waits for the device to open (one to three seconds) and
    // may be lost on the way: the sound is asked for again while none is heard.
    int veces = 0;
    EXPECT_TRUE(esperar_hasta(
        [&] {
            if (veces++ % 100 == 0) reproductor->reproducir(wav);
            return pico(leer_archivo(archivo)) > 10000;
        },
        15000));
    // Dropped while a sound may still play: nothing hangs.
    reproductor->reproducir(wav);
    reproductor.reset();
}

TEST(SonidoPlaySound, LoQueNoEsUnWavNoDetieneNada) {
    auto reproductor = crear_reproductor_playsound();
    const std::uint8_t basura[60] = {};
    reproductor->reproducir(basura);
    reproductor->reproducir({});
}

}  // namespace
