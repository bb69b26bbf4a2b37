// Writes the program's five cues into this folder: quiet 44.1 kHz mono 16-bit WAV files with a short
// INFO list. Pure arithmetic, so every run gives the same bytes.
//   g++ -std=c++20 -O2 generar.cpp -o /tmp/generar && /tmp/generar DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double RATE = 44100.0;
constexpr double PI = 3.14159265358979323846;

struct Cue {
    const char* archivo;
    std::size_t muestras;
    double pico_db;
    std::string nombre;  // INAM text, zero-padded to `largo_nombre` (0: no INAM)
    std::size_t largo_nombre;
    std::function<double(double)> senal;  // time in seconds -> unscaled sample
};

// Smooth rise over `a` seconds, then exponential fall with time constant `tau`.
double envolvente_exp(double t, double a, double tau) {
    if (t < 0) return 0;
    const double subida = t < a ? 0.5 - 0.5 * std::cos(PI * t / a) : 1.0;
    return subida * std::exp(-std::max(0.0, t - a) / tau);
}

// Raised-cosine window of length `d` starting at 0, with rise `a`.
double ventana(double t, double a, double d) {
    if (t < 0 || t > d) return 0;
    if (t < a) return 0.5 - 0.5 * std::cos(PI * t / a);
    return 0.5 + 0.5 * std::cos(PI * (t - a) / (d - a));
}

// Phase of a tone gliding linearly from f0 to f1 over d seconds (then held at f1).
double fase_glissando(double t, double f0, double f1, double d) {
    const double tt = std::min(t, d);
    double fase = 2 * PI * (f0 * tt + (f1 - f0) * tt * tt / (2 * d));
    if (t > d) fase += 2 * PI * f1 * (t - d);
    return fase;
}

void poner32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}
void poner16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
void poner_texto(std::vector<std::uint8_t>& v, const std::string& s) { v.insert(v.end(), s.begin(), s.end()); }

void subtrozo(std::vector<std::uint8_t>& v, const char* id, std::string texto, std::size_t largo) {
    texto.resize(largo, '\0');
    poner_texto(v, id);
    poner32(v, std::uint32_t(largo));
    poner_texto(v, texto);
}

std::vector<std::uint8_t> wav(const Cue& c) {
    std::vector<double> x(c.muestras);
    for (std::size_t i = 0; i < c.muestras; ++i) x[i] = c.senal(double(i) / RATE);
    double pico = 0;
    for (double s : x) pico = std::max(pico, std::abs(s));
    const double escala = pico > 0 ? 32767.0 * std::pow(10.0, c.pico_db / 20.0) / pico : 0;

    std::vector<std::uint8_t> info;
    poner_texto(info, "INFO");
    subtrozo(info, "ISFT", "sibra-sonidos", 14);
    if (c.largo_nombre) subtrozo(info, "INAM", c.nombre, c.largo_nombre);

    const std::uint32_t datos = std::uint32_t(2 * c.muestras);
    std::vector<std::uint8_t> v;
    poner_texto(v, "RIFF");
    poner32(v, std::uint32_t(4 + 24 + 8 + info.size() + 8 + datos));
    poner_texto(v, "WAVEfmt ");
    poner32(v, 16);
    poner16(v, 1);
    poner16(v, 1);
    poner32(v, 44100);
    poner32(v, 88200);
    poner16(v, 2);
    poner16(v, 16);
    poner_texto(v, "LIST");
    poner32(v, std::uint32_t(info.size()));
    v.insert(v.end(), info.begin(), info.end());
    poner_texto(v, "data");
    poner32(v, datos);
    for (double s : x) poner16(v, std::uint16_t(std::int16_t(std::lround(s * escala))));
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string carpeta = argc > 1 ? argv[1] : ".";
    const std::vector<Cue> cues = {
        // A bright click into a 1.8 kHz tone that is gone by about 160 ms.
        {"inicio.wav", 10143, -29, "", 0,
         [](double t) {
             const double tono = std::sin(2 * PI * 1800 * t) * envolvente_exp(t, 0.004, 0.032);
             const double brillo = (std::sin(2 * PI * 3600 * t) + 0.5 * std::sin(2 * PI * 5400 * t)) *
                                   envolvente_exp(t, 0.001, 0.006);
             return tono + 0.6 * brillo;
         }},
        // A soft low tone rising from 330 to 500 Hz, faded out by 320 ms.
        {"fijar.wav", 19404, -39, "manos libres fijadas", 26,
         [](double t) { return std::sin(fase_glissando(t, 330, 500, 0.30)) * ventana(t, 0.03, 0.32); }},
        // Three short ascending blips at 0, 160 and 240 ms.
        {"hecho.wav", 14062, -32, "", 0,
         [](double t) {
             const double inicios[] = {0.0, 0.160, 0.240};
             const double frecuencias[] = {880, 1175, 1568};
             double s = 0;
             for (int k = 0; k < 3; ++k)
                 s += std::sin(2 * PI * frecuencias[k] * (t - inicios[k])) * ventana(t - inicios[k], 0.004, 0.075);
             return s;
         }},
        // A low 300 Hz tone gone within about 200 ms, then silence.
        {"portapapeles.wav", 18308, -28, "copia", 6,
         [](double t) {
             return (std::sin(2 * PI * 300 * t) + 0.25 * std::sin(2 * PI * 600 * t)) * ventana(t, 0.008, 0.20);
         }},
        // A soft low tone falling from 420 to 260 Hz over about 150 ms.
        {"error.wav", 8928, -41, "", 0,
         [](double t) { return std::sin(fase_glissando(t, 420, 260, 0.15)) * ventana(t, 0.01, 0.16); }},
    };
    for (const Cue& c : cues) {
        const auto bytes = wav(c);
        const std::string ruta = carpeta + "/" + c.archivo;
        std::FILE* f = std::fopen(ruta.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "no se pudo escribir %s\n", ruta.c_str());
            return 1;
        }
        std::printf("%s: %zu muestras, %zu bytes\n", c.archivo, c.muestras, bytes.size());
    }
    return 0;
}
