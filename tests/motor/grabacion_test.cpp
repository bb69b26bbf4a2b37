#include "motor/grabacion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>

namespace {

std::uint32_t u32(const BytesWav& b, std::size_t pos) {
    return b[pos] | b[pos + 1] << 8 | b[pos + 2] << 16 | static_cast<std::uint32_t>(b[pos + 3]) << 24;
}
std::uint16_t u16(const BytesWav& b, std::size_t pos) { return static_cast<std::uint16_t>(b[pos] | b[pos + 1] << 8); }
std::string txt(const BytesWav& b, std::size_t pos) { return std::string(b.begin() + pos, b.begin() + pos + 4); }

TEST(MuestrasDeAudio, PrimerCanalDeCadaTramaYConversion) {
    std::vector<std::int16_t> v;
    const float estereo[] = {0.5f, 9.f, -0.5f, 9.f, 1.5f};  // L0 R0 L1 R1 L2: the short last frame counts
    anadir_muestras(v, estereo, 5, 2);
    EXPECT_EQ(v, (std::vector<std::int16_t>{16383, -16383, 32767}));
    const float mono[] = {-1.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f, -1.0f};
    anadir_muestras(v, mono, 4, 0);  // 0 channels counts as 1
    EXPECT_EQ(v, (std::vector<std::int16_t>{16383, -16383, 32767, -32767, 0, 32767, -32767}));
}

TEST(Remuestreo, LongitudesYContenido) {
    struct Caso {
        std::size_t n;
        double r;
        std::size_t m;
    };
    const Caso casos[] = {{10, 3.0, 3},    {1, 3.0, 0}, {2, 3.0, 0}, {44100, 2.75625, 16000},
                          {100, 0.5, 200}, {0, 3.0, 0}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(remuestrear_16k(std::vector<std::int16_t>(c.n, 1000), c.r).size(), c.m);
    }
    // 48 kHz: the truncated mean of three inputs, the tenth input dropped; a slot of -1 and -2 gives -1.
    EXPECT_EQ(remuestrear_16k({3, 4, 6, -3, -4, -6, 30000, 30000, 30001, 7}, 3.0),
              (std::vector<std::int16_t>{4, -4, 30000}));
    EXPECT_EQ(remuestrear_16k({-1, -2}, 2.0), (std::vector<std::int16_t>{-1}));
    // 8 kHz: each input twice in a row.
    EXPECT_EQ(remuestrear_16k({5, -7, 32767}, 0.5), (std::vector<std::int16_t>{5, 5, -7, -7, 32767, 32767}));
    // A 440 Hz tone at 48 kHz keeps its level at 16 kHz.
    std::vector<std::int16_t> tono(48000);
    for (std::size_t i = 0; i < tono.size(); ++i)
        tono[i] = static_cast<std::int16_t>(10000 *
                                            std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000));
    auto salida = remuestrear_16k(tono, 3.0);
    ASSERT_EQ(salida.size(), 16000u);
    double suma = 0;
    for (std::size_t i = 1000; i < 15000; ++i) suma += double(salida[i]) * salida[i];
    EXPECT_NEAR(std::sqrt(suma / 14000), 10000 / std::sqrt(2.0), 100);
}

TEST(CodificarWav, CabeceraYMuestras) {
    auto vacio = codificar_wav({}, 16000);
    ASSERT_TRUE(vacio.ok());
    ASSERT_EQ(vacio->size(), 44u);
    EXPECT_EQ(u32(*vacio, 4), 36u);
    EXPECT_EQ(u32(*vacio, 40), 0u);

    auto wav = codificar_wav({1, -2, 32767}, 16000);
    ASSERT_TRUE(wav.ok());
    const BytesWav& b = *wav;
    ASSERT_EQ(b.size(), 50u);
    EXPECT_EQ(txt(b, 0), "RIFF");
    EXPECT_EQ(u32(b, 4), 42u);
    EXPECT_EQ(txt(b, 8), "WAVE");
    EXPECT_EQ(txt(b, 12), "fmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);
    EXPECT_EQ(u16(b, 22), 1);
    EXPECT_EQ(u32(b, 24), 16000u);
    EXPECT_EQ(u32(b, 28), 32000u);
    EXPECT_EQ(u16(b, 32), 2);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(txt(b, 36), "data");
    EXPECT_EQ(u32(b, 40), 6u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 44, b.end())),
              (std::vector<std::uint8_t>{0x01, 0x00, 0xFE, 0xFF, 0xFF, 0x7F}));
}

// A microphone whose stream delivers what the test hands it, on the test's thread.
class MicrofonoGuionado final : public Microfono {
public:
    struct Flujo final : FlujoEntrada {
        explicit Flujo(MicrofonoGuionado& m) : mic(m) {}
        ~Flujo() override {
            mic.al_recibir = nullptr;
            ++mic.cerrados;
        }
        MicrofonoGuionado& mic;
    };

    Resultado<ConfigEntrada> configuracion() override {
        if (!error_configuracion.empty()) return fallo(error_configuracion);
        return config;
    }
    Resultado<std::unique_ptr<FlujoEntrada>> abrir(const ConfigEntrada& c, AlRecibirAudio r, AlFallarAudio) override {
        if (!error_abrir.empty()) return fallo(error_abrir);
        EXPECT_EQ(c.frecuencia, config.frecuencia);
        al_recibir = std::move(r);
        return std::unique_ptr<FlujoEntrada>(std::make_unique<Flujo>(*this));
    }
    void entregar(const std::vector<float>& v) {
        ASSERT_TRUE(al_recibir);
        al_recibir(v.data(), v.size());
    }

    ConfigEntrada config{1, 16000};
    std::string error_configuracion, error_abrir;
    AlRecibirAudio al_recibir;
    int cerrados = 0;
};

TEST(Grabadora, GrabaDetieneYCancela) {
    MicrofonoGuionado mic;
    mic.config = {2, 48000};
    Grabadora g(mic);
    EXPECT_EQ(g.duracion_grabacion(), 0.0f);
    ASSERT_TRUE(g.iniciar_grabacion().ok());
    EXPECT_EQ(g.frecuencia(), 48000u);
    mic.entregar(std::vector<float>(2 * 48000, 0.25f));  // one second of stereo
    EXPECT_FLOAT_EQ(g.duracion_grabacion(), 1.0f);
    auto wav = g.detener_grabacion();
    ASSERT_TRUE(wav.ok());
    EXPECT_EQ(mic.cerrados, 1);
    EXPECT_EQ(wav->size(), 44u + 2 * 16000);
    EXPECT_EQ(u32(*wav, 24), 16000u);
    // The stopped recording's length stays until the next start or cancel.
    EXPECT_FLOAT_EQ(g.duracion_grabacion(), 1.0f);
    ASSERT_TRUE(g.iniciar_grabacion().ok());
    EXPECT_EQ(g.duracion_grabacion(), 0.0f);
    mic.entregar(std::vector<float>(960, 0.1f));
    g.cancelar_grabacion();
    EXPECT_EQ(mic.cerrados, 2);
    EXPECT_EQ(g.duracion_grabacion(), 0.0f);
    EXPECT_EQ(g.detener_grabacion()->size(), 44u);
}

TEST(Grabadora, FallosAlEmpezar) {
    MicrofonoGuionado mic;
    mic.config = {1, 16000};
    Grabadora g(mic);
    ASSERT_TRUE(g.iniciar_grabacion().ok());
    mic.entregar(std::vector<float>(32000, -0.5f));
    EXPECT_FLOAT_EQ(g.duracion_grabacion(), 2.0f);
    auto wav = g.detener_grabacion();  // 16 kHz passes unchanged
    ASSERT_TRUE(wav.ok());
    EXPECT_EQ(u16(*wav, 44), static_cast<std::uint16_t>(-16383));

    mic.error_configuracion = "no hay micrófono disponible";
    Hecho h = g.iniciar_grabacion();
    EXPECT_EQ(h.error(), "no hay micrófono disponible");
    EXPECT_EQ(g.duracion_grabacion(), 0.0f);  // the list was emptied first
    EXPECT_EQ(g.detener_grabacion()->size(), 44u);

    mic.error_configuracion.clear();
    mic.config = {1, 0};
    mic.error_abrir = "Access denied";
    EXPECT_EQ(g.iniciar_grabacion().error(), "Access denied");
    EXPECT_EQ(g.frecuencia(), 0u);
    EXPECT_EQ(g.duracion_grabacion(), 0.0f);
}

}  // namespace
