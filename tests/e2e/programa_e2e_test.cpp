// The whole program, started as a user starts it, against the test back end and the headless desktop.
#include "plataforma/instancia.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lineas_de(const std::string& texto) {
    std::vector<std::string> salida;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) salida.push_back(l);
    return salida;
}

// Output of a shell command (for xdotool).
std::string salida_de(const std::string& orden) {
    std::string texto;
    if (FILE* f = popen(orden.c_str(), "r")) {
        char bufer[256];
        while (std::size_t n = std::fread(bufer, 1, sizeof bufer, f)) texto.append(bufer, n);
        pclose(f);
    }
    return texto;
}

bool esperar(const std::function<bool()>& condicion, std::chrono::milliseconds plazo = 30s) {
    auto limite = std::chrono::steady_clock::now() + plazo;
    while (std::chrono::steady_clock::now() < limite) {
        if (condicion()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condicion();
}

class ProgramaPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device azar;
        raiz_ = fs::temp_directory_path() / ("sibra-e2e-" + std::to_string(azar()) + std::to_string(azar()));
        for (const char* c : {"appdata", "config", "rt", "datos", "cache", "bin"}) fs::create_directories(raiz_ / c);
        fs::permissions(raiz_ / "rt", fs::perms::owner_all);
        setenv("APPDATA", (raiz_ / "appdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (raiz_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (raiz_ / "rt").c_str(), 1);
        setenv("XDG_DATA_HOME", (raiz_ / "datos").c_str(), 1);
        setenv("XDG_CACHE_HOME", (raiz_ / "cache").c_str(), 1);
        setenv("SIBRA_CONTROL_PRUEBAS", "1", 1);
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    }
    void TearDown() override {
        for (pid_t p : lanzados_) {
            if (kill(p, 0) == 0) kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(raiz_, ec);
    }

    pid_t lanzar(const std::string& ruta = SIBRA_EJECUTABLE, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{ruta};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, ruta.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        lanzados_.push_back(pid);
        return pid;
    }
    // The exit status of `pid` once it ends within `plazo`; nothing when it is still running.
    std::optional<int> esperar_fin(pid_t pid, std::chrono::milliseconds plazo = 20s) {
        std::optional<int> codigo;
        esperar(
            [&] {
                int estado = 0;
                if (waitpid(pid, &estado, WNOHANG) != pid) return false;
                codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
                return true;
            },
            plazo);
        if (codigo) std::erase(lanzados_, pid);
        return codigo;
    }

    fs::path bitacora() const { return raiz_ / "appdata" / "app.telmora.escritorio" / "bitacora.log"; }
    // The log's messages, without their time stamps.
    std::vector<std::string> mensajes() const {
        std::vector<std::string> salida;
        for (const auto& l : lineas_de(leer(bitacora()))) salida.push_back(l.size() > 24 ? l.substr(24) : l);
        return salida;
    }
    bool hay_mensaje(const std::string& prefijo) const {
        for (const auto& m : mensajes())
            if (m.rfind(prefijo, 0) == 0) return true;
        return false;
    }
    // The process's windows titled "Sibra" that are as large as the main window (the tray icon carries
    // the title too), visible ones only when asked.
    std::vector<std::string> principales(pid_t pid, bool solo_visibles = false) {
        std::vector<std::string> salida;
        auto ids = lineas_de(salida_de(std::string("xdotool search ") + (solo_visibles ? "--onlyvisible " : "") +
                                       "--pid " + std::to_string(pid) + " --name '^Sibra$' 2>/dev/null"));
        for (const auto& id : ids) {
            auto g = salida_de("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
            auto p = g.find("WIDTH=");
            if (p != std::string::npos && std::stoi(g.substr(p + 6)) >= 700) salida.push_back(id);
        }
        return salida;
    }
    int principales_visibles(pid_t pid) { return int(principales(pid, true).size()); }
    // Waits until the program has set itself up and answers on its socket.
    void esperar_arranque(pid_t pid) {
        ASSERT_TRUE(esperar([&] { return hay_mensaje("[arranque] Sibra"); })) << leer(bitacora());
        ASSERT_TRUE(esperar([&] { return !principales(pid).empty(); }));
    }

    fs::path raiz_;
    std::vector<pid_t> lanzados_;
};

TEST_F(ProgramaPrueba, ArrancaEnOrdenOcultaYUnaSegundaLlamadaLaMuestra) {
    pid_t primera = lanzar();
    esperar_arranque(primera);
    auto m = mensajes();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], "[arranque] Sibra 1.0.5");
    EXPECT_TRUE(esperar([&] { return fs::exists(raiz_ / "appdata" / "app.telmora.escritorio" / "saludado"); }));
    EXPECT_EQ(principales_visibles(primera), 0) << "la ventana principal arranca oculta";

    // A second launch, with arguments that are ignored: it shows the first one's window and ends with 0.
    pid_t segunda = lanzar(SIBRA_EJECUTABLE, {"--lo-que-sea", "x"});
    EXPECT_EQ(esperar_fin(segunda), 0);
    EXPECT_TRUE(esperar([&] { return principales_visibles(primera) == 1; }));
    m = mensajes();
    EXPECT_EQ(std::count(m.begin(), m.end(), "[arranque] Sibra 1.0.5"), 1) << "la segunda no escribe nada";

    // A close request of the window manager only hides it; the program keeps running.
    auto ventana = principales(primera, true);
    ASSERT_EQ(ventana.size(), 1u);
    salida_de("xdotool windowactivate --sync " + ventana[0] + " key --clearmodifiers alt+F4 2>/dev/null");
    EXPECT_TRUE(esperar([&] { return principales_visibles(primera) == 0; }));
    EXPECT_FALSE(esperar_fin(primera, 500ms));
    EXPECT_EQ(principales(primera).size(), 1u);

    // "Salir" ends it at once, with its hook, engine and other threads still running (the process may be
    // gone before the request is answered).
    (void)pedir_a_instancia("menu salir");
    EXPECT_EQ(esperar_fin(primera, 10s), 0);
}

}  // namespace
