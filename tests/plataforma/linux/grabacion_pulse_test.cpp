#include "motor/grabacion.hpp"

#include "plataforma/linux/audio_pulse.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t lanzar(std::vector<std::string> argumentos) {
    std::vector<char*> argv;
    for (auto& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int esperar(pid_t pid) {
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t p) {
    return b[p] | b[p + 1] << 8 | b[p + 2] << 16 | static_cast<std::uint32_t>(b[p + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t p) {
    return static_cast<std::uint16_t>(b[p] | b[p + 1] << 8);
}

struct Pcm {
    std::uint32_t frecuencia = 0;
    std::vector<std::int16_t> muestras;
};

// A mono 16-bit WAV, walking its chunks.
Pcm leer_wav(const std::vector<std::uint8_t>& b) {
    Pcm pcm;
    std::size_t p = 12;
    while (p + 8 <= b.size()) {
        const std::string id(b.begin() + p, b.begin() + p + 4);
        const std::uint32_t largo = u32(b, p + 4);
        if (id == "fmt ") pcm.frecuencia = u32(b, p + 12);
        if (id == "data") {
            for (std::size_t i = p + 8; i + 1 < b.size() && i < p + 8 + largo; i += 2)
                pcm.muestras.push_back(static_cast<std::int16_t>(u16(b, i)));
            break;
        }
        p += 8 + largo + (largo & 1);
    }
    return pcm;
}

// Loudness in 20 ms steps.
std::vector<double> envolvente(const Pcm& pcm) {
    const std::size_t paso = pcm.frecuencia / 50;
    std::vector<double> v;
    for (std::size_t i = 0; i + paso <= pcm.muestras.size(); i += paso) {
        double s = 0;
        for (std::size_t j = i; j < i + paso; ++j) s += double(pcm.muestras[j]) * pcm.muestras[j];
        v.push_back(std::sqrt(s / paso));
    }
    return v;
}

// The best normalised correlation of `corta` against any stretch of `larga`.
double mejor_correlacion(const std::vector<double>& corta, const std::vector<double>& larga) {
    double mejor = -1;
    for (std::size_t d = 0; d + corta.size() <= larga.size(); ++d) {
        double ma = 0, mb = 0;
        for (std::size_t i = 0; i < corta.size(); ++i) ma += corta[i], mb += larga[d + i];
        ma /= corta.size(), mb /= corta.size();
        double sab = 0, saa = 0, sbb = 0;
        for (std::size_t i = 0; i < corta.size(); ++i) {
            const double a = corta[i] - ma, b = larga[d + i] - mb;
            sab += a * b, saa += a * a, sbb += b * b;
        }
        if (saa > 0 && sbb > 0) mejor = std::max(mejor, sab / std::sqrt(saa * sbb));
    }
    return mejor;
}

TEST(GrabacionPulse, CapturaElMicrofonoVirtualA16kHz) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "needs scripts/sesion-pruebas";
    const fs::path carpeta = fs::temp_directory_path() / ("sibra-grabacion-" + std::to_string(getpid()));
    fs::create_directories(carpeta);
    const fs::path habla = carpeta / "habla.wav";
    ASSERT_EQ(esperar(lanzar({"espeak-ng", "-s", "150", "-w", habla.string(),
                              "Uno, dos, tres. Esta es una prueba del micrófono, con pausas. Cuatro, cinco, seis. "
                              "Y otra frase algo más larga para que la envolvente tenga forma. Siete, ocho, nueve, "
                              "diez. Fin de la prueba."})),
              0);
    std::ifstream f(habla, std::ios::binary);
    const std::vector<std::uint8_t> bytes_fuente((std::istreambuf_iterator<char>(f)), {});
    const Pcm fuente = leer_wav(bytes_fuente);
    ASSERT_GT(fuente.muestras.size(), 5u * fuente.frecuencia);

    // The feeder first: the monitor source gives its first data only after 0.6-2 s.
    const pid_t reproductor = lanzar({"paplay", "-d", "micfeed", habla.string()});
    ASSERT_GT(reproductor, 0);
    auto microfono = crear_microfono_pulse();
    // The server converts to 16 kHz mono, so the recording is never resampled here.
    auto formato = microfono->configuracion();
    ASSERT_TRUE(formato.ok()) << formato.error();
    EXPECT_EQ(formato->frecuencia, 16000u);
    EXPECT_EQ(formato->canales, 1u);
    Grabadora grabadora(*microfono);
    const auto inicio = std::chrono::steady_clock::now();
    Hecho empezada = grabadora.iniciar_grabacion();
    ASSERT_TRUE(empezada.ok()) << empezada.error();
    while (grabadora.duracion_grabacion() < 2.5f &&
           std::chrono::steady_clock::now() - inicio < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto wav = grabadora.detener_grabacion();
    const double transcurrido = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    kill(reproductor, SIGTERM);
    esperar(reproductor);
    fs::remove_all(carpeta);
    ASSERT_TRUE(wav.ok());

    const auto& b = *wav;
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(u32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);  // PCM
    EXPECT_EQ(u16(b, 22), 1);  // mono
    EXPECT_EQ(u32(b, 24), 16000u);
    EXPECT_EQ(u32(b, 28), 32000u);
    EXPECT_EQ(u16(b, 32), 2);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(u32(b, 40), b.size() - 44);

    const Pcm captura = leer_wav(b);
    const double segundos = captura.muestras.size() / 16000.0;
    EXPECT_GE(segundos, 2.5);
    EXPECT_LE(segundos, transcurrido + 0.1);
    EXPECT_NEAR(segundos, grabadora.duracion_grabacion(), 0.01);

    // What was captured follows the speech's loudness, somewhere along it.
    const double r = mejor_correlacion(envolvente(captura), envolvente(fuente));
    EXPECT_GT(r, 0.8) << "correlation of the loudness envelopes";
}

TEST(GrabacionPulse, SinServidorDeSonidoFallaEnSeguida) {
    const char* antes = std::getenv("PULSE_SERVER");
    const std::string servidor = antes ? antes : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/sibra-pulse", 1);
    auto microfono = crear_microfono_pulse();
    Grabadora grabadora(*microfono);
    const auto inicio = std::chrono::steady_clock::now();
    Hecho h = grabadora.iniciar_grabacion();
    const auto espera = std::chrono::steady_clock::now() - inicio;
    if (antes) setenv("PULSE_SERVER", servidor.c_str(), 1);
    else unsetenv("PULSE_SERVER");
    EXPECT_EQ(h.error(), "no hay micrófono disponible");
    EXPECT_LT(espera, std::chrono::seconds(2));  // a guard against hanging, not a speed goal
    EXPECT_EQ(grabadora.detener_grabacion()->size(), 44u);
}

}  // namespace
