#include "e2e/escritorio_e2e.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

std::string leer_todo_archivo(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

namespace {

std::filesystem::path carpeta_temporal() {
    static const std::filesystem::path carpeta = [] {
        char plantilla[] = "/tmp/sibra-e2e-XXXXXX";
        const char* c = mkdtemp(plantilla);
        return std::filesystem::path(c ? c : "/tmp");
    }();
    return carpeta;
}

std::vector<char*> argv_c(std::vector<std::string>& argv) {
    std::vector<char*> r;
    for (auto& s : argv) r.push_back(s.data());
    r.push_back(nullptr);
    return r;
}

}  // namespace

Salida ejecutar(const std::vector<std::string>& argumentos, bool capturar) {
    Salida s;
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) return s;
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    if (capturar) posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
    else posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> copia = argumentos;
    auto argv = argv_c(copia);
    pid_t pid = -1;
    const int e = posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    close(tubo[1]);
    if (e == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;) s.texto.append(buf, static_cast<std::size_t>(n));
        int estado = 0;
        if (waitpid(pid, &estado, 0) == pid && WIFEXITED(estado)) s.codigo = WEXITSTATUS(estado);
    }
    close(tubo[0]);
    return s;
}

bool esperar_que(const std::function<bool()>& condicion, std::chrono::milliseconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    for (;;) {
        if (condicion()) return true;
        if (std::chrono::steady_clock::now() >= fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {
bool teclas(const char* orden, const std::vector<std::string>& nombres) {
    std::vector<std::string> argv = {"xdotool"};
    for (const auto& n : nombres) {
        argv.push_back(orden);
        argv.push_back(n);
    }
    return ejecutar(argv).codigo == 0;
}
}  // namespace

bool pulsar_teclas(const std::vector<std::string>& nombres) { return teclas("keydown", nombres); }
bool soltar_teclas(const std::vector<std::string>& nombres) { return teclas("keyup", nombres); }

std::filesystem::path voz(const std::string& frase) {
    static std::mutex m;
    static std::map<std::string, std::filesystem::path> hechas;
    std::lock_guard<std::mutex> g(m);
    if (auto it = hechas.find(frase); it != hechas.end()) return it->second;
    const auto ruta = carpeta_temporal() / ("voz-" + std::to_string(hechas.size()) + ".wav");
    if (ejecutar({"espeak-ng", "-v", "es", "-w", ruta.string(), frase}).codigo != 0) return {};
    hechas[frase] = ruta;
    return ruta;
}

bool reproducir_en_microfono(const std::filesystem::path& wav) {
    return ejecutar({"paplay", "-d", "micfeed", wav.string()}).codigo == 0;
}

bool poner_portapapeles(const std::string& texto) {
    const auto ruta = carpeta_temporal() / "portapapeles.txt";
    std::ofstream(ruta, std::ios::binary | std::ios::trunc) << texto;
    return ejecutar({"xclip", "-selection", "clipboard", "-i", ruta.string()}, false).codigo == 0;
}

std::vector<std::string> buscar_ventanas(const std::vector<std::string>& criterios) {
    // Debian 12's xdotool (3.20160805) dies of an X error when any window goes away while it walks the
    // tree (a program's short-lived windows, xclip's once it loses the clipboard), and prints no id:
    // that answer is asked again. This can go with an xdotool that ignores BadWindow while it searches
    // (upstream since its 2021 releases).
    std::vector<std::string> argv{"sh", "-c", "xdotool search \"$@\" 2>&1", "sh"};
    argv.insert(argv.end(), criterios.begin(), criterios.end());
    std::string salida;
    for (int intento = 0; intento < 5; ++intento) {
        salida = ejecutar(argv).texto;
        if (salida.find("X Error") == std::string::npos) break;
        salida.clear();
    }
    std::vector<std::string> ids;
    std::istringstream lineas(salida);
    for (std::string l; std::getline(lineas, l);)
        if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos) ids.push_back(l);
    return ids;
}

std::string ventanas_visibles(const std::string& titulo) {
    std::string medidas;
    for (const auto& id : buscar_ventanas({"--onlyvisible", "--name", "^" + titulo + "$"})) {
        const std::string g = ejecutar({"xdotool", "getwindowgeometry", id}).texto;
        const auto i = g.find("Geometry: ");
        if (i != std::string::npos) medidas += g.substr(i + 10, g.find('\n', i) - i - 10) + " ";
    }
    return medidas;
}

bool ventana_visible(const std::string& titulo, int ancho, int alto) {
    std::string todas = " ", buscada = " ";
    todas += ventanas_visibles(titulo);
    buscada += std::to_string(ancho) + "x" + std::to_string(alto) + " ";
    return todas.find(buscada) != std::string::npos;
}

bool isla_visible() { return ventana_visible("Sibra", 360, 120); }
bool rescate_visible() { return ventana_visible("Sibra", 360, 240); }

bool principal_visible() {
    std::istringstream medidas(ventanas_visibles("Sibra"));
    int ancho = 0, alto = 0;
    char x = 0;
    while (medidas >> ancho >> x >> alto)
        if (ancho >= 760 && alto >= 540) return true;
    return false;
}

std::string leer_portapapeles() { return ejecutar({"xclip", "-selection", "clipboard", "-o"}).texto; }

bool esperar_portapapeles(const std::string& texto, std::chrono::milliseconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    for (;;) {
        if (leer_portapapeles() == texto) return true;
        if (std::chrono::steady_clock::now() >= fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
}

GrabacionAltavoz::GrabacionAltavoz() {
    static int numero = 0;
    archivo_ = carpeta_temporal() / ("altavoz-" + std::to_string(numero++) + ".raw");
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, archivo_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> argumentos = {"parec",        "-d",           "speaker.monitor",  "--format=s16le",
                                           "--rate=16000", "--channels=1", "--latency-msec=20"};
    auto argv = argv_c(argumentos);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &acciones, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&acciones);
    // A monitor hands over its first data a while after connecting: sounds before that would be lost.
    esperar_que(
        [this] {
            std::error_code e;
            return std::filesystem::file_size(archivo_, e) > 3200;
        },
        std::chrono::seconds(5));
}

GrabacionAltavoz::~GrabacionAltavoz() {
    parar();
    std::error_code e;
    std::filesystem::remove(archivo_, e);
}

std::vector<std::int16_t> GrabacionAltavoz::parar() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    return muestras();
}

std::vector<std::int16_t> GrabacionAltavoz::muestras() const {
    const std::string bytes = leer_todo_archivo(archivo_);
    std::vector<std::int16_t> m(bytes.size() / 2);
    std::memcpy(m.data(), bytes.data(), m.size() * 2);
    return m;
}

int rafagas_de_sonido(const std::vector<std::int16_t>& muestras, std::chrono::milliseconds silencio) {
    const std::size_t quietas_max = static_cast<std::size_t>(silencio.count()) * 16;  // 16 kHz
    int rafagas = 0;
    std::size_t quietas = quietas_max;
    for (std::int16_t v : muestras) {
        if (std::abs(static_cast<int>(v)) > 64) {  // the sounds are soft; the null sink is silent
            if (quietas >= quietas_max) ++rafagas;
            quietas = 0;
        } else if (quietas < quietas_max) {
            ++quietas;
        }
    }
    return rafagas;
}

Wav leer_wav(const std::string& b) {
    Wav w;
    auto u16 = [&](std::size_t p) {
        return static_cast<unsigned>(static_cast<unsigned char>(b[p]) | (static_cast<unsigned char>(b[p + 1]) << 8));
    };
    auto u32 = [&](std::size_t p) { return u16(p) | (u16(p + 2) << 16); };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    bool formato = false;
    for (std::size_t p = 12; p + 8 <= b.size();) {
        const std::string id = b.substr(p, 4);
        const std::size_t largo = u32(p + 4);
        const std::size_t cuerpo = p + 8;
        if (id == "fmt " && largo >= 16 && cuerpo + 16 <= b.size()) {
            formato = u16(cuerpo) == 1;
            w.canales = static_cast<int>(u16(cuerpo + 2));
            w.frecuencia = static_cast<int>(u32(cuerpo + 4));
            w.bits = static_cast<int>(u16(cuerpo + 14));
        } else if (id == "data") {
            const std::size_t n = std::min(largo, b.size() - cuerpo) / 2;
            w.muestras.resize(n);
            std::memcpy(w.muestras.data(), b.data() + cuerpo, n * 2);
            w.valido = formato && w.bits == 16;
            return w;
        }
        p = cuerpo + largo + (largo & 1);
    }
    return w;
}

double nivel_rms(const std::vector<std::int16_t>& muestras) {
    if (muestras.empty()) return 0;
    double suma = 0;
    for (std::int16_t v : muestras) suma += static_cast<double>(v) * v;
    return std::sqrt(suma / static_cast<double>(muestras.size()));
}
