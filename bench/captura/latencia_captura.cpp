// From a key press to the first captured sample that the recording keeps: XTest presses left Ctrl and
// left Alt, the X11 key source turns them into ComboAbajo, and the recorder starts on the default source,
// as the engine does at Empezar. Goal: the WAV begins within 50 ms of the press.
//   bench_latencia_captura [vueltas]
// Run inside scripts/sesion-pruebas. Two sources: the unclocked pipe microphone fed continuously (what
// the program itself costs) and the null-sink monitor (whose first data the virtual device delays).
#include "captura/teclas_bench.hpp"
#include "motor/contexto.hpp"
#include "motor/grabacion.hpp"
#include "plataforma/linux/audio_pulse.hpp"
#include "plataforma/linux/primer_plano_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Reloj = std::chrono::steady_clock;

double ms(Reloj::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

pid_t lanzar(const std::string& orden) {
    std::string copia = orden;
    char sh[] = "sh", c[] = "-c";
    char* argv[] = {sh, c, copia.data(), nullptr};
    pid_t pid = -1;
    posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ);
    return pid;
}

void resumen(const char* nombre, std::vector<double> v) {
    const double primera = v.front();
    std::sort(v.begin(), v.end());
    std::printf("  %-26s primera %7.2f ms  mediana %7.2f ms  máx %7.2f ms  (n=%zu)\n", nombre, primera, v[v.size() / 2],
                v.back(), v.size());
}

struct Medidas {
    std::vector<double> evento, grabando, primera;
};

Medidas medir(Display* d, Receptor<EventoAtajo>& eventos, int vueltas) {
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), alt = XKeysymToKeycode(d, XK_Alt_L);
    auto microfono = crear_microfono_pulse();
    auto primer_plano = crear_primer_plano_x11();
    Grabadora grabadora(*microfono);
    Medidas m;
    for (int i = 0; i < vueltas; ++i) {
        const auto t0 = Reloj::now();
        XTestFakeKeyEvent(d, ctrl, True, 0);
        XTestFakeKeyEvent(d, alt, True, 0);
        XFlush(d);
        auto r = eventos.esperar(std::chrono::seconds(5));
        if (!r.mensaje || r.mensaje->tipo != EventoAtajo::ComboAbajo) {
            std::fprintf(stderr, "no llegó ComboAbajo\n");
            std::exit(1);
        }
        const auto t1 = Reloj::now();
        ContextoPrograma contexto = ventana_activa(*primer_plano);
        (void)tono_de(clasificar_programa(contexto.programa, contexto.titulo));
        Hecho h = grabadora.iniciar_grabacion();
        const auto t2 = Reloj::now();
        if (!h) {
            std::fprintf(stderr, "no se pudo grabar: %s\n", h.error().c_str());
            std::exit(1);
        }
        while (grabadora.duracion_grabacion() == 0.0f && Reloj::now() - t0 < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto t3 = Reloj::now();
        grabadora.cancelar_grabacion();
        XTestFakeKeyEvent(d, alt, False, 0);
        XTestFakeKeyEvent(d, ctrl, False, 0);
        XFlush(d);
        eventos.esperar(std::chrono::seconds(5));
        m.evento.push_back(ms(t1 - t0));
        m.grabando.push_back(ms(t2 - t0));
        m.primera.push_back(ms(t3 - t0));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    // Arguments meant for Google Benchmark programs (--benchmark_...) are not ours.
    const int vueltas = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 20;
    Display* d = XOpenDisplay(nullptr);
    const char* fifo = std::getenv("MIC_FIFO");
    if (!d || !fifo) {
        std::fprintf(stderr, "run inside scripts/sesion-pruebas\n");
        return 1;
    }
    auto teclas = arrancar_teclas(d);
    if (!teclas) return 1;
    Receptor<EventoAtajo>& eventos = teclas->eventos;

    std::printf("pulsación -> primera muestra guardada\n");
    const pid_t alimentador = lanzar(std::string("exec cat /dev/zero > '") + fifo + "'");
    std::system("pactl set-default-source pipemic");
    Medidas tubo = medir(d, eventos, vueltas);
    std::printf(" micrófono sin reloj (pipemic):\n");
    resumen("ComboAbajo en el motor", tubo.evento);
    resumen("grabadora en marcha", tubo.grabando);
    resumen("primera muestra guardada", tubo.primera);
    kill(alimentador, SIGTERM);
    waitpid(alimentador, nullptr, 0);

    std::system("pactl set-default-source micfeed.monitor");
    Medidas monitor = medir(d, eventos, std::max(3, vueltas / 4));
    std::printf(" monitor de la salida nula (micfeed.monitor, con retardo propio del dispositivo virtual):\n");
    resumen("grabadora en marcha", monitor.grabando);
    resumen("primera muestra guardada", monitor.primera);
    std::fflush(stdout);
    std::_Exit(0);  // the key thread is never joined
}
