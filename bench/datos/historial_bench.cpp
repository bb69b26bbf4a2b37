// The statistics and the history search over a large history: 100,000 dictations spread over three years
// up to now, in a real database file.
#include "datos/historial.hpp"

#include "datos/estadisticas.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int DICTADOS = 100000;
constexpr std::int64_t TRES_ANIOS = 3 * 365 * 86400LL;

const char* const VOCABULARIO[] = {"hola",      "reunión", "mañana",    "proyecto", "enviar",  "correo", "cliente",
                                   "informe",   "revisar", "código",    "función",  "equipo",  "semana", "gracias",
                                   "pendiente", "llamada", "documento", "precio",   "entrega", "Canción"};
const char* const PROGRAMAS[] = {"chrome.exe",  "code.exe",  "slack.exe", "outlook.exe", "winword.exe",
                                 "notepad.exe", "teams.exe", "excel.exe", "firefox.exe", "discord.exe"};

class Historial100k {
public:
    Historial100k() {
        carpeta_ = std::filesystem::temp_directory_path() / ("sibra-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(carpeta_);
        setenv("APPDATA", carpeta_.string().c_str(), 1);
        auto base = abrir_historial();
        if (!base) std::abort();
        llenar(*base);
    }
    ~Historial100k() {
        std::error_code ec;
        std::filesystem::remove_all(carpeta_, ec);
    }

private:
    static void llenar(Base& base) {
        std::mt19937_64 azar(7);
        const std::int64_t ahora = segundos_unix(std::chrono::system_clock::now());
        // Times ascend with the id, as real inserts do.
        std::vector<std::int64_t> tiempos(DICTADOS);
        for (auto& t : tiempos) t = ahora - static_cast<std::int64_t>(azar() % TRES_ANIOS);
        std::sort(tiempos.begin(), tiempos.end());
        sqlite3_exec(base.nativa(), "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            base.nativa(),
            "INSERT INTO dictados (texto, palabras, cuando, programa, titulo, ruta) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            -1, &s, nullptr);
        for (int i = 0; i < DICTADOS; ++i) {
            const int palabras = 5 + static_cast<int>(azar() % 40);
            std::string texto;
            for (int p = 0; p < palabras; ++p) {
                if (p) texto += ' ';
                texto += VOCABULARIO[azar() % std::size(VOCABULARIO)];
            }
            const char* programa = PROGRAMAS[azar() % std::size(PROGRAMAS)];
            const std::string ruta = std::string("C:\\Program Files\\") + programa;
            sqlite3_bind_text(s, 1, texto.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, palabras);
            sqlite3_bind_int64(s, 3, tiempos[static_cast<std::size_t>(i)]);
            sqlite3_bind_text(s, 4, programa, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 5, "Documento sin título", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 6, ruta.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_exec(base.nativa(), "COMMIT", nullptr, nullptr, nullptr);
    }

    std::filesystem::path carpeta_;
};

Historial100k& historial() {
    static Historial100k h;
    return h;
}

// The whole command as the page calls it: open, seven queries, close.
void BM_estadisticas(benchmark::State& estado) {
    historial();
    for (auto _ : estado) {
        auto r = estadisticas();
        if (!r) estado.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_estadisticas)->Unit(benchmark::kMillisecond);

// The statistics' queries one by one, to see which one costs.
void BM_consulta(benchmark::State& estado) {
    historial();
    auto base = abrir_historial();
    for (auto _ : estado) {
        switch (estado.range(0)) {
            case 0: benchmark::DoNotOptimize(palabras_por_dia(*base, 400)); break;
            case 1: benchmark::DoNotOptimize(programas_frecuentes(*base, 5)); break;
            case 2: benchmark::DoNotOptimize(palabras_totales(*base)); break;
            case 3: benchmark::DoNotOptimize(contar_dictados(*base)); break;
        }
    }
}
BENCHMARK(BM_consulta)->ArgName("por_dia|programas|total|cuenta")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The search as the main window calls it (limit 300), and at the largest limit.
void BM_historial_buscar(benchmark::State& estado) {
    historial();
    for (auto _ : estado) {
        auto r = historial_buscar("  REUNIÓN mañana ", estado.range(0));
        if (!r) estado.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_historial_buscar)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
