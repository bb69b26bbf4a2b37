#include "plataforma/windows/audio_wasapi.hpp"

#include "escritorio_prueba.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

TEST(MicrofonoWasapi, GrabaA16kHzMonoLaVozQueSuenaEnElMicrofono) {
    SALTAR_SIN_ESCRITORIO();
    if (GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0) == 0) GTEST_SKIP() << "sin servidor de sonido";
    auto microfono = crear_microfono_wasapi();
    auto config = microfono->configuracion();
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->canales, 1u);
    EXPECT_EQ(config->frecuencia, 16000u);

    std::mutex m;
    std::size_t recibidas = 0;
    float pico = 0;
    bool error = false;
    auto flujo = microfono->abrir(
        *config,
        [&](const float* muestras, std::size_t n) {
            std::lock_guard l(m);
            recibidas += n;
            for (std::size_t i = 0; i < n; ++i) pico = std::max(pico, std::fabs(muestras[i]));
        },
        [&](const std::string&) { error = true; });
    ASSERT_TRUE(flujo) << flujo.error();
    auto leer = [&](auto f) {
        std::lock_guard l(m);
        return f();
    };
    // The virtual microphone's first data come a second or so after the start.
    ASSERT_TRUE(esperar_hasta([&] { return leer([&] { return recibidas > 0; }); }, 10000));
    EXPECT_LT(leer([&] { return pico; }), 0.05f);
    const auto inicio = std::chrono::steady_clock::now();
    const std::size_t al_inicio = leer([&] { return recibidas; });
    ASSERT_TRUE(correr_en_linux("espeak-ng -v es --stdout 'hola, esto es una prueba de dictado' | paplay -d micfeed"));
    EXPECT_TRUE(esperar_hasta([&] { return leer([&] { return pico > 0.1f; }); }, 15000));
    // About 16,000 samples a second, whatever rate the device runs at.
    ASSERT_TRUE(esperar_hasta([&] { return leer([&] { return recibidas - al_inicio >= 16000; }); }, 10000));
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const double por_segundo = (leer([&] { return recibidas; }) - al_inicio) / segundos;
    EXPECT_GT(por_segundo, 16000 * 0.5);
    EXPECT_LT(por_segundo, 16000 * 1.6);

    flujo->reset();
    const std::size_t al_parar = leer([&] { return recibidas; });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(leer([&] { return recibidas; }), al_parar);
    EXPECT_FALSE(error);
}

TEST(MicrofonoWasapi, UnFormatoVacioSeRechazaSinAbrirNada) {
    auto microfono = crear_microfono_wasapi();
    auto flujo = microfono->abrir(ConfigEntrada{}, [](const float*, std::size_t) {}, [](const std::string&) {});
    EXPECT_FALSE(flujo);
}

}  // namespace
