#include "plataforma/linux/sonido_pulse.hpp"

#include "motor/sonidos.hpp"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Highest sample level heard on the speaker's monitor while `accion` runs, again every second until the
// level reaches `basta` or the time is up: the monitor starts delivering late, and the test server's null
// sink drops the beginning of a sound that starts while another one plays.
int pico_en_altavoz(const std::function<void()>& accion, int basta, std::chrono::seconds plazo) {
    const pa_sample_spec formato{PA_SAMPLE_S16LE, 48000, 1};
    int error = 0;
    pa_simple* s = pa_simple_new(nullptr, "prueba", PA_STREAM_RECORD, "speaker.monitor", "escucha", &formato, nullptr,
                                 nullptr, &error);
    if (!s) return -1;
    std::atomic<int> pico{0};
    std::atomic<bool> seguir{true};
    std::thread lector([&] {
        std::vector<std::int16_t> bloque(960);
        while (seguir) {
            if (pa_simple_read(s, bloque.data(), bloque.size() * 2, &error) < 0) break;
            for (std::int16_t m : bloque) pico = std::max(pico.load(), std::abs(int(m)));
        }
    });
    const auto fin = std::chrono::steady_clock::now() + plazo;
    while (pico < basta && std::chrono::steady_clock::now() < fin) {
        accion();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    seguir = false;
    lector.join();
    pa_simple_free(s);
    return pico;
}

TEST(SonidoPulse, LosAvisosSuenanBajosYSinRuidoDeCabecera) {
    if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "sin servidor de sonido de pruebas";
    auto reproductor = crear_reproductor_pulse();
    // The start cue peaks at -29 dBFS (about 1160); played as raw bytes its header would be far louder.
    const int pico = pico_en_altavoz([&] { reproductor->reproducir(bytes_sonido(Sonido::Inicio)); }, 600,
                                     std::chrono::seconds(15));
    EXPECT_GT(pico, 600);
    EXPECT_LT(pico, 2500);
}

TEST(SonidoPulse, ArchivosRarosOSinServidorNoHacenNada) {
    auto reproductor = crear_reproductor_pulse();
    const std::span<const std::uint8_t> bueno = bytes_sonido(Sonido::Error);
    std::vector<std::uint8_t> cortado(bueno.begin(), bueno.begin() + 60);  // the data chunk is missing
    reproductor->reproducir(cortado);
    reproductor->reproducir({});
    std::vector<std::uint8_t> enorme(bueno.begin(), bueno.end());
    enorme[16] = 0xFF;  // the format chunk claims more bytes than the file has
    enorme[17] = 0xFF;
    reproductor->reproducir(enorme);

    setenv("PULSE_SERVER", "unix:/nonexistent/sibra-no-hay-servidor", 1);
    auto sin_servidor = crear_reproductor_pulse();
    const auto t0 = std::chrono::steady_clock::now();
    sin_servidor->reproducir(bueno);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

}  // namespace
