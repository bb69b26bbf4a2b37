// The whole program against a back end that answers at once, in the headless desktop: from letting go of
// the keys to the text in the field, from the press to the microphone capturing, the cost at rest and
// the start. Each figure is a counter of its row.
#include "e2e/programa_e2e.hpp"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

namespace {

double ms_entre(Reloj::time_point a, Reloj::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Keys straight through XTest, so that the time of a release is the time it left.
class Teclas {
public:
    Teclas() : d_(XOpenDisplay(nullptr)) {}
    ~Teclas() {
        if (d_) XCloseDisplay(d_);
    }
    void combinacion(bool abajo) {
        for (KeySym k : abajo ? std::vector<KeySym>{XK_Control_L, XK_Alt_L} : std::vector<KeySym>{XK_Alt_L, XK_Control_L})
            XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, k), abajo ? True : False, CurrentTime);
        XFlush(d_);
    }

private:
    Display* d_;
};

// The program and the web processes it started.
std::vector<int> familia(int raiz) {
    std::vector<int> r = {raiz};
    for (std::size_t i = 0; i < r.size(); ++i) {
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string nombre = e.path().filename();
            if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = leer_todo_archivo(e.path() / "stat");
            const auto p = stat.rfind(')');
            if (p == std::string::npos) continue;
            std::istringstream s(stat.substr(p + 2));
            char estado;
            int padre = 0;
            s >> estado >> padre;
            if (padre == r[i]) r.push_back(std::stoi(nombre));
        }
    }
    return r;
}

// utime + stime in clock ticks.
long long tiempo_cpu(int pid) {
    const std::string stat = leer_todo_archivo("/proc/" + std::to_string(pid) + "/stat");
    const auto p = stat.rfind(')');
    if (p == std::string::npos) return 0;
    std::istringstream s(stat.substr(p + 2));
    std::string campo;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && s >> campo; ++i) {
        if (i == 14) utime = std::stoll(campo);
        if (i == 15) stime = std::stoll(campo);
    }
    return utime + stime;
}

long long rss_kb(int pid) {
    std::istringstream s(leer_todo_archivo("/proc/" + std::to_string(pid) + "/status"));
    for (std::string l; std::getline(s, l);)
        if (l.rfind("VmRSS:", 0) == 0) return std::stoll(l.substr(6));
    return 0;
}

class Escena : public EscenaPrograma {
public:
    using EscenaPrograma::arrancar;
    using EscenaPrograma::bitacora;
    using EscenaPrograma::esperar_bitacora;
    using EscenaPrograma::largo_bitacora;
    ProcesoPrueba& programa() { return *programa_; }
    VentanaTexto& ventana() { return *ventana_; }
    FuncionDictado& dictado() { return dictado_; }
    double ms_arranque = 0;
};

Escena* escena = nullptr;
std::unique_ptr<ProcesoPrueba> microfono;  // a steady tone: the recorder sends nothing without sound

bool preparar(benchmark::State& st) {
    if (escena) return true;
    auto e = std::make_unique<Escena>();
    const std::string error = e->arrancar();
    if (!error.empty()) {
        st.SkipWithError(error.c_str());
        return false;
    }
    e->ms_arranque = e->ms_hasta_motor_;
    escena = e.release();
    const auto tono = std::filesystem::temp_directory_path() / "sibra-bench-tono.wav";
    ejecutar({"sox", "-n", "-r", "48000", "-c", "1", tono.string(), "synth", "900", "sine", "440", "vol", "0.3"});
    microfono = std::make_unique<ProcesoPrueba>(std::vector<std::string>{"/usr/bin/paplay", "-d", "micfeed", tono.string()});
    std::this_thread::sleep_for(2s);  // the monitor's first data comes late after connecting
    return true;
}

// One hold of `sostener`, then the release; the time from the release to the field's change.
std::optional<double> un_dictado(Teclas& teclas, std::chrono::milliseconds sostener) {
    const std::size_t desde = escena->largo_bitacora();
    const std::string antes = escena->ventana().contenido("entrada");
    teclas.combinacion(true);
    if (!escena->esperar_bitacora("-> Empezar(Sosteniendo)", desde, 5s)) return std::nullopt;
    std::this_thread::sleep_for(sostener);  // the user holding the keys
    const auto suelta = Reloj::now();
    teclas.combinacion(false);
    std::optional<Reloj::time_point> llegada;
    for (const auto fin = suelta + 10s; Reloj::now() < fin;) {
        if (escena->ventana().contenido("entrada") != antes) {
            llegada = Reloj::now();
            break;
        }
        std::this_thread::sleep_for(200us);
    }
    // The next dictation starts from rest: the history row and the tray are done.
    escena->esperar_bitacora("[bandeja] refresco en", desde, 10s);
    if (!llegada) return std::nullopt;
    return ms_entre(suelta, *llegada);
}

void BM_ArranqueHastaLaBandeja(benchmark::State& st) {
    for (auto _ : st)
        if (!preparar(st)) return;
    st.counters["ms"] = escena->ms_arranque;
}

void BM_SoltarHastaElTextoEnElCampo(benchmark::State& st) {
    if (!preparar(st)) return;
    Teclas teclas;
    std::vector<double> ms;
    int n = 0;
    for (auto _ : st) {
        escena->dictado().responder("d" + std::to_string(n++) + " ");
        // Held past the virtual microphone's late first data, or the recording is empty.
        if (auto t = un_dictado(teclas, 2000ms)) ms.push_back(*t);
    }
    st.counters["p50_ms"] = percentil(ms, 0.50);
    st.counters["p99_ms"] = percentil(ms, 0.99);
    st.counters["perdidos"] = static_cast<double>(n) - static_cast<double>(ms.size());
}

// With a steady tone in the microphone, what the recording lacks of the time the keys were held.
void BM_PulsarHastaQueGrabaElMicrofono(benchmark::State& st) {
    if (!preparar(st)) return;
    Teclas teclas;
    std::vector<double> ms;
    const auto sostener = 1500ms;
    for (auto _ : st) {
        const std::size_t antes = escena->dictado().recibidos().size();
        if (!un_dictado(teclas, sostener)) continue;
        const auto r = escena->dictado().recibidos();
        if (r.size() <= antes) continue;
        const Wav wav = leer_wav(r.back().audio);
        if (!wav.valido) continue;
        // Silence at the head of the recording counts as not yet capturing.
        std::size_t primera = 0;
        while (primera < wav.muestras.size() && std::abs(wav.muestras[primera]) < 500) ++primera;
        const double grabado = static_cast<double>(wav.muestras.size() - primera) / 16.0;
        ms.push_back(static_cast<double>(sostener.count()) - grabado);
    }
    st.counters["p50_ms"] = percentil(ms, 0.50);
    st.counters["max_ms"] = percentil(ms, 1.0);
}

void BM_EnReposo60s(benchmark::State& st) {
    if (!preparar(st)) return;
    for (auto _ : st) {
        std::this_thread::sleep_for(5s);  // the last dictation's states and threads are over
        const auto pids = familia(escena->programa().pid());
        long long cpu0 = 0;
        for (int p : pids) cpu0 += tiempo_cpu(p);
        const auto t0 = Reloj::now();
        std::this_thread::sleep_for(60s);
        long long cpu1 = 0, rss = 0;
        for (int p : familia(escena->programa().pid())) {
            cpu1 += tiempo_cpu(p);
            rss += rss_kb(p);
        }
        const double segundos = ms_entre(t0, Reloj::now()) / 1000.0;
        st.counters["cpu_pct"] = 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / segundos;
        st.counters["rss_MB"] = static_cast<double>(rss) / 1024.0;
        st.counters["procesos"] = static_cast<double>(pids.size());
    }
}

}  // namespace

BENCHMARK(BM_ArranqueHastaLaBandeja)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoltarHastaElTextoEnElCampo)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PulsarHastaQueGrabaElMicrofono)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnReposo60s)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    microfono.reset();
    delete escena;
    return 0;
}
