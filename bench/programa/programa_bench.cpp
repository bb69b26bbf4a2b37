// The whole program in the headless desktop, against a back end that answers at once:
//   start-up to the engine ready and to the tray icon shown;
//   key release to the text in the field, and key press to the microphone capturing (the same 50
//   dictations; the microphone is the session's pipe source, fed with a ramp whose value tells when each
//   sample went in);
//   the same release to text with the clipboard holding a text, and holding a 2 MB image offered only as
//   image/png (set again before each dictation, as a user's copy);
//   CPU at rest over 60 s with every window hidden, per process and per busy thread;
//   memory (PSS and RSS) of the program and of each web process it started.
// Each part prints a table with the machine's load.
//   scripts/sesion-pruebas bench_programa [arranque] [dictados[=N]] [portapapeles[=N]] [reposo] [memoria]
//   (all when none)
#include "e2e/programa_e2e.hpp"
#include "programa/procesos.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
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

// Padded to `ancho` characters (printf pads bytes, and "ó" takes two).
std::string a_lo_ancho(const std::string& texto, std::size_t ancho) {
    std::size_t caracteres = 0;
    for (unsigned char c : texto) caracteres += (c & 0xC0) != 0x80;
    return texto + std::string(ancho > caracteres ? ancho - caracteres : 0, ' ');
}

void fila_percentiles(const char* nombre, const std::vector<double>& v) {
    std::printf("| %s | %4zu | %8.1f | %8.1f | %8.1f | %8.1f | %8.1f |\n", a_lo_ancho(nombre, 34).c_str(), v.size(),
                percentil(v, 0), percentil(v, 0.5), percentil(v, 0.9), percentil(v, 0.99), percentil(v, 1));
}

void cabecera_percentiles() {
    std::printf("| %-34s | %4s | %8s | %8s | %8s | %8s | %8s |\n", "ms", "n", "min", "p50", "p90", "p99", "max");
    std::printf("|%s|------|----------|----------|----------|----------|----------|\n", std::string(36, '-').c_str());
}

void titulo(const char* t) { std::printf("\n## %s   (%s)\n", t, carga_maquina().c_str()); }

// Keys straight through XTest, so that the time of a press or release is the time it left.
class Teclas {
public:
    Teclas() : d_(XOpenDisplay(nullptr)) {}
    ~Teclas() {
        if (d_) XCloseDisplay(d_);
    }
    void combinacion(bool abajo) {
        for (KeySym k :
             abajo ? std::array<KeySym, 2>{XK_Control_L, XK_Alt_L} : std::array<KeySym, 2>{XK_Alt_L, XK_Control_L})
            XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, k), abajo ? True : False, CurrentTime);
        XFlush(d_);
    }

private:
    Display* d_;
};

// The program's mapped windows: its title and size (the tray icon is a small one titled like the rest).
struct VentanaX {
    std::string nombre;
    int ancho = 0, alto = 0;
};

class Pantalla {
public:
    Pantalla() : d_(XOpenDisplay(nullptr)) {
        // A window may go between listing it and asking about it: that error is not fatal here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (d_) {
            PID_ = XInternAtom(d_, "_NET_WM_PID", False);
            NOMBRE_ = XInternAtom(d_, "_NET_WM_NAME", False);
            UTF8_ = XInternAtom(d_, "UTF8_STRING", False);
        }
    }
    ~Pantalla() {
        if (d_) XCloseDisplay(d_);
    }
    // Mapped windows of `pid` (every pid when 0) that are viewable.
    std::vector<VentanaX> visibles(int pid) {
        std::vector<VentanaX> r;
        if (d_) recorrer(DefaultRootWindow(d_), pid, r);
        return r;
    }

private:
    void recorrer(Window w, int pid, std::vector<VentanaX>& r) {
        XWindowAttributes a;
        if (w != DefaultRootWindow(d_) && XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable) {
            const long suyo = propiedad_pid(w);
            if (suyo > 0 && (pid == 0 || suyo == pid)) r.push_back({nombre(w), a.width, a.height});
        }
        Window raiz, padre, *hijos = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, w, &raiz, &padre, &hijos, &n)) return;
        for (unsigned i = 0; i < n; ++i) recorrer(hijos[i], pid, r);
        if (hijos) XFree(hijos);
    }
    long propiedad_pid(Window w) {
        Atom tipo;
        int formato;
        unsigned long n, resto;
        unsigned char* datos = nullptr;
        long v = 0;
        if (XGetWindowProperty(d_, w, PID_, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto, &datos) == Success &&
            datos && n == 1)
            v = static_cast<long>(*reinterpret_cast<unsigned long*>(datos));
        if (datos) XFree(datos);
        return v;
    }
    std::string nombre(Window w) {
        Atom tipo;
        int formato;
        unsigned long n, resto;
        unsigned char* datos = nullptr;
        std::string s;
        if (XGetWindowProperty(d_, w, NOMBRE_, 0, 256, False, UTF8_, &tipo, &formato, &n, &resto, &datos) == Success &&
            datos)
            s.assign(reinterpret_cast<char*>(datos), n);
        if (datos) XFree(datos);
        return s;
    }

    Display* d_;
    Atom PID_ = None, NOMBRE_ = None, UTF8_ = None;
};

bool es_icono(const VentanaX& v) { return v.nombre == "Sibra" && v.ancho < 200 && v.alto < 200; }

// The session's pipe microphone fed in real time, 48 kHz mono s16, in 1 ms pieces. Sample n holds
// (n / 3) mod 65536 - 32768, a ramp that the 16 kHz recording keeps one step per sample; the time
// each piece went into the pipe is kept, so a recorded sample tells when the microphone had it. Like a
// real microphone it never hands over old sound: a piece that finds more than 3 ms still unread in
// the pipe is dropped (the sound server reads at its own pace, and a full 64 KiB pipe would hold
// 680 ms of the past).
class MicrofonoRampa {
public:
    static constexpr int POR_PIEZA = 48;                     // 1 ms
    static constexpr long long CICLO = 3LL * 65536;          // input samples per ramp cycle (4.096 s)
    static constexpr std::size_t PIEZAS = 1 << 15;           // 32 s of write times
    static constexpr int ATRASO_MAXIMO = 3 * POR_PIEZA * 2;  // bytes

    explicit MicrofonoRampa(const char* fifo) : tiempos_(PIEZAS) {
        fd_ = open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        fcntl(fd_, F_SETPIPE_SZ, 4096);
        hilo_ = std::thread([this] { alimentar(); });
    }
    ~MicrofonoRampa() {
        parar_ = true;
        if (hilo_.joinable()) hilo_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool vale() const { return fd_ >= 0; }
    long long tiradas() const { return tiradas_.load(); }

    // When the microphone had the sample of the 16 kHz recording that `wav` holds at index k, for the
    // recording whose press was at `pulsada`; nothing when the samples do not read as the ramp.
    std::optional<Reloj::time_point> inicio_de(const std::vector<std::int16_t>& wav, Reloj::time_point pulsada) const {
        std::vector<double> estimas;
        // Past the resampler's first samples, and early enough that a dropped piece of the microphone
        // rarely falls in between: each sample gives an estimate of the recording's start.
        for (std::size_t k = 32; k < std::min<std::size_t>(wav.size(), 192); ++k) {
            const long long fase = (static_cast<long long>(wav[k]) + 32768) * 3;  // n mod CICLO
            const auto t = momento(fase, pulsada);
            if (!t) continue;
            estimas.push_back(ms_entre(pulsada, *t) - static_cast<double>(k) / 16.0);
        }
        if (estimas.size() < 80) return std::nullopt;
        const double m = percentil(estimas, 0.5);
        return pulsada + std::chrono::microseconds(static_cast<long long>(m * 1000.0));
    }

private:
    void alimentar() {
        const auto t0 = Reloj::now();
        std::array<std::int16_t, POR_PIEZA> pieza;
        for (long long c = 0; !parar_; ++c) {
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000 * c));
            for (int i = 0; i < POR_PIEZA; ++i) {
                const long long n = c * POR_PIEZA + i;
                pieza[i] = static_cast<std::int16_t>((n / 3) % 65536 - 32768);
            }
            int sin_leer = 0;
            if (ioctl(fd_, FIONREAD, &sin_leer) != 0 || sin_leer > ATRASO_MAXIMO ||
                write(fd_, pieza.data(), sizeof pieza) != static_cast<ssize_t>(sizeof pieza)) {
                ++tiradas_;
                continue;
            }
            Pieza& p = tiempos_[static_cast<std::size_t>(c) % PIEZAS];
            p.ns.store(std::chrono::duration_cast<std::chrono::nanoseconds>(Reloj::now().time_since_epoch()).count());
            p.indice.store(c);
            ultima_.store(c);
        }
    }
    // The write time of the piece that held a sample of phase `fase`, in the cycle nearest `cerca`.
    std::optional<Reloj::time_point> momento(long long fase, Reloj::time_point cerca) const {
        const long long ultima = ultima_.load();
        if (ultima < 0) return std::nullopt;
        const long long n_ultima = ultima * POR_PIEZA;
        std::optional<Reloj::time_point> mejor;
        double distancia = 1e18;
        for (long long base = (n_ultima / CICLO - 8) * CICLO; base <= n_ultima; base += CICLO) {
            const long long n = base + fase;
            if (n < 0 || n > n_ultima + POR_PIEZA) continue;
            const long long c = n / POR_PIEZA;
            const Pieza& p = tiempos_[static_cast<std::size_t>(c) % PIEZAS];
            if (p.indice.load() != c) continue;
            const Reloj::time_point t{std::chrono::nanoseconds(p.ns.load())};
            const double d = std::abs(ms_entre(cerca, t));
            if (d < distancia) distancia = d, mejor = t;
        }
        return mejor;
    }

    struct Pieza {
        std::atomic<long long> indice{-1};
        std::atomic<long long> ns{0};
    };
    int fd_ = -1;
    std::vector<Pieza> tiempos_;
    std::atomic<long long> ultima_{-1};
    std::atomic<long long> tiradas_{0};
    std::atomic<bool> parar_{false};
    std::thread hilo_;
};

class Escena : public EscenaPrograma {
public:
    using EscenaPrograma::arrancar;
    using EscenaPrograma::bitacora;
    using EscenaPrograma::esperar_bitacora;
    using EscenaPrograma::largo_bitacora;
    int pid() const { return programa_->pid(); }
    VentanaTexto& ventana() { return *ventana_; }
    FuncionDictado& dictado() { return dictado_; }
    std::size_t recibidos() {
        DictadoPruebas& d = dictado_pruebas(servicio_);
        std::lock_guard<std::mutex> g(d.candado);
        return d.recibidos.size();
    }
    std::string ultimo_audio() {
        DictadoPruebas& d = dictado_pruebas(servicio_);
        std::lock_guard<std::mutex> g(d.candado);
        return d.recibidos.empty() ? std::string() : d.recibidos.back().audio;
    }
};

struct Arranque {
    double ms_motor = 0;
    std::optional<double> ms_bandeja;
};

Arranque arrancar(Escena& escena, std::string& error) {
    // The tray icon is looked for from before the launch; it is the only small "Sibra" window here.
    std::atomic<bool> fin{false};
    std::atomic<long long> icono_ns{0};
    std::thread vigia([&] {
        Pantalla pantalla;
        while (!fin && icono_ns == 0) {
            for (const auto& v : pantalla.visibles(0))
                if (es_icono(v)) icono_ns = Reloj::now().time_since_epoch().count();
            std::this_thread::sleep_for(2ms);
        }
    });
    Arranque a;
    error = escena.arrancar();
    const auto visto_motor = Reloj::now();
    a.ms_motor = escena.ms_hasta_motor_;
    esperar_que([&] { return icono_ns != 0; }, 10s);
    fin = true;
    vigia.join();
    // The launch was ms_motor before the engine's line was seen.
    if (icono_ns != 0)
        a.ms_bandeja = ms_entre(visto_motor, Reloj::time_point(Reloj::duration(icono_ns.load()))) + a.ms_motor;
    return a;
}

void tabla_arranque(const Arranque& a) {
    titulo("Arranque (desde lanzar el programa)");
    std::printf("| %-30s | %9s |\n|%s|-----------|\n", "hasta", "ms", std::string(32, '-').c_str());
    std::printf("| %-30s | %9.1f |\n", "motor listo (su primera línea)", a.ms_motor);
    if (a.ms_bandeja) std::printf("| %-30s | %9.1f |\n", "icono en la bandeja", *a.ms_bandeja);
    else std::printf("| %-30s | %9s |\n", "icono en la bandeja", "no salió");
}

struct Dictados {
    std::vector<double> soltar_texto, soltar_servidor, servidor_texto, campo_libre, pulsar_microfono;
    int perdidos = 0, sin_rampa = 0;
    long long tiradas = 0;  // 1 ms pieces the microphone dropped (nobody read them in time)
};

// `preparar` (optional) runs before each dictation; a dictation it fails for counts as lost.
Dictados dictar(Escena& escena, const MicrofonoRampa& microfono, int vueltas,
                const std::function<bool()>& preparar = {}) {
    Teclas teclas;
    Dictados r;
    const long long tiradas = microfono.tiradas();
    for (int n = 0; n < vueltas; ++n) {
        if (preparar && !preparar()) {
            ++r.perdidos;
            continue;
        }
        std::string texto = std::to_string(n);  // "d" + … + " " trips GCC 12's -Wrestrict
        texto.insert(texto.begin(), 'd');
        texto.push_back(' ');
        escena.dictado().responder(std::move(texto));
        const std::size_t desde = escena.largo_bitacora();
        const std::size_t recibidos = escena.recibidos();
        const std::string antes = escena.ventana().contenido("entrada");
        const auto pulsada = Reloj::now();
        teclas.combinacion(true);
        if (!escena.esperar_bitacora("-> Empezar(Sosteniendo)", desde, 5s)) {
            teclas.combinacion(false);
            ++r.perdidos;
            continue;
        }
        std::this_thread::sleep_until(pulsada + 400ms);  // a push-to-talk hold (250 ms or more)
        const auto suelta = Reloj::now();
        teclas.combinacion(false);
        std::optional<Reloj::time_point> servidor, campo;
        for (const auto fin = suelta + 10s; Reloj::now() < fin && !campo;) {
            if (!servidor && escena.recibidos() > recibidos) servidor = Reloj::now();
            if (escena.ventana().contenido("entrada") != antes) campo = Reloj::now();
            std::this_thread::sleep_for(200us);
        }
        // The next dictation starts from rest: the history row and the tray are done, and the engine
        // takes keys again.
        std::optional<Reloj::time_point> libre;
        for (const auto fin = suelta + 10s; Reloj::now() < fin && !libre;) {
            if (escena.bitacora().find("[bandeja] refresco en", desde) != std::string::npos) libre = Reloj::now();
            else std::this_thread::sleep_for(1ms);
        }
        if (libre && campo) r.campo_libre.push_back(ms_entre(*campo, *libre));
        if (!campo) {
            ++r.perdidos;
            continue;
        }
        r.soltar_texto.push_back(ms_entre(suelta, *campo));
        if (servidor) {
            r.soltar_servidor.push_back(ms_entre(suelta, *servidor));
            r.servidor_texto.push_back(ms_entre(*servidor, *campo));
        }
        const Wav wav = leer_wav(escena.ultimo_audio());
        if (auto inicio = wav.valido ? microfono.inicio_de(wav.muestras, pulsada) : std::nullopt)
            r.pulsar_microfono.push_back(ms_entre(pulsada, *inicio));
        else ++r.sin_rampa;
        std::this_thread::sleep_for(100ms);
    }
    r.tiradas = microfono.tiradas() - tiradas;
    return r;
}

void tabla_dictados(const Dictados& d, int vueltas, const std::string& como = "") {
    titulo(("Dictados (pulsar 400 ms, soltar; el servicio contesta en el acto" + como + ")").c_str());
    cabecera_percentiles();
    fila_percentiles("soltar -> texto en el campo", d.soltar_texto);
    fila_percentiles("  soltar -> petición en el servicio", d.soltar_servidor);
    fila_percentiles("  petición -> texto en el campo", d.servidor_texto);
    fila_percentiles("texto en el campo -> motor libre", d.campo_libre);
    fila_percentiles("pulsar -> micrófono grabando", d.pulsar_microfono);
    std::printf(
        "(%d dictados, %d sin texto en el campo, %d grabaciones sin la rampa del micrófono; el micrófono "
        "tiró %lld ms de sonido que nadie leyó a tiempo)\n",
        vueltas, d.perdidos, d.sin_rampa, d.tiradas);
}

// Waits until the program shows nothing but its tray icon.
bool esperar_ventanas_ocultas(int pid) {
    Pantalla pantalla;
    return esperar_que(
        [&] {
            for (const auto& v : pantalla.visibles(pid))
                if (!es_icono(v)) return false;
            return true;
        },
        20s);
}

void reposo(Escena& escena, std::chrono::seconds duracion) {
    titulo("En reposo, todas las ventanas ocultas");
    if (!esperar_ventanas_ocultas(escena.pid())) std::printf("(¡una ventana del programa sigue a la vista!)\n");
    std::this_thread::sleep_for(3s);  // the last dictation's threads and states are over
    const auto antes = leer_familia(escena.pid());
    const auto t0 = Reloj::now();
    std::this_thread::sleep_for(duracion);
    const auto despues = leer_familia(escena.pid());
    const double s = ms_entre(t0, Reloj::now()) / 1000.0;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::map<int, const ProcesoProc*> previo;
    for (const auto& p : antes) previo[p.pid] = &p;

    // Two counts of CPU time: the kernel's ticks (utime + stime, ended threads included, but sampled at the
    // tick, which over-charges threads woken by timers that fire on the tick) and the scheduler's exact
    // run time of the threads alive at both ends.
    std::printf("| %-22s | %7s | %12s | %12s | %9s |\n", "proceso", "pid", "% núcl ticks", "% núcl exact", "despert/s");
    std::printf("|------------------------|---------|--------------|--------------|-----------|\n");
    double total = 0, total_ns = 0;
    struct FilaHilo {
        std::string proceso;
        int tid;
        std::string hilo;
        double cpu, exacta, despertares;
    };
    std::vector<FilaHilo> hilos;
    for (const auto& p : despues) {
        auto it = previo.find(p.pid);
        if (it == previo.end()) continue;
        const double cpu = 100.0 * static_cast<double>(p.ticks - it->second->ticks) / tick / s;
        std::map<int, const HiloProc*> hilos_previos;
        for (const auto& h : it->second->hilos) hilos_previos[h.tid] = &h;
        double despertares = 0, exacta = 0;
        for (const auto& h : p.hilos) {
            auto ph = hilos_previos.find(h.tid);
            if (ph == hilos_previos.end()) continue;
            const double d = static_cast<double>(h.cambios - ph->second->cambios) / s;
            const double c = 100.0 * static_cast<double>(h.ticks - ph->second->ticks) / tick / s;
            const double e = 100.0 * static_cast<double>(h.ns - ph->second->ns) / 1e9 / s;
            despertares += d;
            exacta += e;
            if (d >= 0.5 || c > 0 || e >= 0.005) hilos.push_back({p.nombre, h.tid, h.nombre, c, e, d});
        }
        total += cpu;
        total_ns += exacta;
        std::printf("| %-22s | %7d | %12.2f | %12.3f | %9.1f |\n", p.nombre.c_str(), p.pid, cpu, exacta, despertares);
    }
    std::printf("| %-22s | %7s | %12.2f | %12.3f | %9s |\n", "total", "", total, total_ns, "");
    std::sort(hilos.begin(), hilos.end(), [](const FilaHilo& a, const FilaHilo& b) { return a.exacta > b.exacta; });
    std::printf("\n| %-16s | %7s | %-16s | %12s | %12s | %9s |\n", "proceso", "hilo", "nombre", "% núcl ticks",
                "% núcl exact", "despert/s");
    std::printf("|------------------|---------|------------------|--------------|--------------|-----------|\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(hilos.size(), 15); ++i)
        std::printf("| %-16s | %7d | %-16s | %12.2f | %12.3f | %9.1f |\n", hilos[i].proceso.c_str(), hilos[i].tid,
                    hilos[i].hilo.c_str(), hilos[i].cpu, hilos[i].exacta, hilos[i].despertares);
    std::printf(
        "(%.1f s medidos; %% de un núcleo: ticks de %.0f Hz de /proc/PID/stat, y el tiempo exacto de "
        "/proc/PID/task/TID/schedstat)\n",
        s, tick);
}

void memoria(Escena& escena, const char* cuando) {
    titulo((std::string("Memoria ") + cuando).c_str());
    // PSS shares each page among the processes that map it, other programs on the machine included (a
    // WebKit test of someone else lowers ours, and so would it the private count): the anonymous
    // pages (heaps, stacks) do not move with them.
    std::printf("| %-22s | %7s | %9s | %9s | %9s |\n", "proceso", "pid", "PSS MB", "anon MB", "RSS MB");
    std::printf("|------------------------|---------|-----------|-----------|-----------|\n");
    long long pss = 0, rss = 0, anon = 0;
    const auto procesos = leer_familia(escena.pid());
    for (const auto& p : procesos) {
        pss += p.pss_kb;
        rss += p.rss_kb;
        anon += p.anon_kb;
        std::printf("| %-22s | %7d | %9.1f | %9.1f | %9.1f |\n", p.nombre.c_str(), p.pid, p.pss_kb / 1024.0,
                    p.anon_kb / 1024.0, p.rss_kb / 1024.0);
    }
    std::printf("| %-22s | %7zu | %9.1f | %9.1f | %9.1f |\n", "suma", procesos.size(), pss / 1024.0, anon / 1024.0,
                rss / 1024.0);
}

bool pedido(const std::set<std::string>& partes, const char* parte) { return partes.empty() || partes.count(parte); }

// The clipboard as a user's copy leaves it: `datos` offered by xclip as `tipo` alone.
std::function<bool()> copia_del_usuario(const std::string& nombre, const std::string& tipo, const std::string& datos) {
    const auto archivo = std::filesystem::temp_directory_path() / ("sibra-bench-" + nombre);
    std::ofstream(archivo, std::ios::binary | std::ios::trunc) << datos;
    return [archivo, tipo] {
        return ejecutar({"/usr/bin/xclip", "-selection", "clipboard", "-t", tipo, "-i", archivo.string()}, false)
                   .codigo == 0;
    };
}

void dictados_con_portapapeles(Escena& escena, const MicrofonoRampa& microfono, int vueltas) {
    tabla_dictados(
        dictar(escena, microfono, vueltas, copia_del_usuario("texto", "UTF8_STRING", "lo que el usuario copió")),
        vueltas, "; un texto en el portapapeles");
    std::string png = "\x89PNG\r\n\x1a\n";
    for (std::uint32_t x = 23; png.size() < 2'000'000;) png += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    tabla_dictados(dictar(escena, microfono, vueltas, copia_del_usuario("imagen", "image/png", png)), vueltas,
                   "; una imagen de 2 MB, solo image/png, en el portapapeles");
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> partes;
    int vueltas_pedidas = 0, vueltas_portapapeles = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("dictados=", 0) == 0) {
            vueltas_pedidas = std::atoi(a.c_str() + 9);
            partes.insert("dictados");
        } else if (a.rfind("portapapeles=", 0) == 0) {
            vueltas_portapapeles = std::atoi(a.c_str() + 13);
            partes.insert("portapapeles");
        } else if (a[0] != '-') {
            partes.insert(a);  // --benchmark_... of scripts/bench are not ours
        }
    }
    const char* fifo = std::getenv("MIC_FIFO");
    if (!fifo || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "run inside scripts/sesion-pruebas\n");
        return 1;
    }
    // The pipe microphone, fed before the program starts, is the default source.
    MicrofonoRampa microfono(fifo);
    if (!microfono.vale() || ejecutar({"pactl", "set-default-source", "pipemic"}).codigo != 0) {
        std::fprintf(stderr, "no se pudo preparar el micrófono de tubo\n");
        return 1;
    }
    auto escena = std::make_unique<Escena>();
    std::string error;
    const Arranque a = arrancar(*escena, error);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("# Sibra entera en la sesión sin pantalla (carga al empezar: %s)\n", carga_maquina().c_str());
    if (pedido(partes, "arranque")) tabla_arranque(a);
    if (pedido(partes, "memoria")) {
        std::this_thread::sleep_for(5s);
        memoria(*escena, "tras arrancar (5 s después)");
    }
    if (pedido(partes, "dictados")) {
        const int vueltas = vueltas_pedidas > 0 ? vueltas_pedidas : 50;
        tabla_dictados(dictar(*escena, microfono, vueltas), vueltas);
    }
    if (pedido(partes, "portapapeles"))
        dictados_con_portapapeles(*escena, microfono, vueltas_portapapeles > 0 ? vueltas_portapapeles : 50);
    if (pedido(partes, "reposo")) reposo(*escena, 60s);
    if (pedido(partes, "memoria")) memoria(*escena, "al final");
    std::fflush(stdout);
    escena.reset();
    return 0;
}
