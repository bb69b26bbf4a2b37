// The whole program, started as a user starts it, against the test back end and the headless desktop.
#include "apoyo/minisign_prueba.hpp"
#include "apoyo/servicio/descargas.hpp"
#include "apoyo/servicio/servicio_pruebas.hpp"
#include "e2e/escritorio_e2e.hpp"
#include "plataforma/inspeccion.hpp"
#include "plataforma/instancia.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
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

// The desktop's accessibility switch as the accessibility bus reports it; nothing without that bus.
std::optional<bool> accesibilidad() {
    GDBusConnection* sesion = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!sesion) return std::nullopt;
    GVariant* r = g_dbus_connection_call_sync(sesion, "org.a11y.Bus", "/org/a11y/bus",
                                              "org.freedesktop.DBus.Properties", "Get",
                                              g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
                                              G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(sesion);
    if (!r) return std::nullopt;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    std::optional<bool> activa;
    if (v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) activa = g_variant_get_boolean(v) != FALSE;
    if (v) g_variant_unref(v);
    g_variant_unref(r);
    return activa;
}

bool poner_accesibilidad(bool activa) {
    GDBusConnection* sesion = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!sesion) return false;
    GVariant* r = g_dbus_connection_call_sync(
        sesion, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(activa)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(sesion);
    if (r) g_variant_unref(r);
    return r != nullptr;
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
        raiz_ = fs::temp_directory_path() / ("sibra-programa-" + std::to_string(azar()) + std::to_string(azar()));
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
        // The test back end: no update is published unless a test publishes one.
        ASSERT_TRUE(servicio_.arrancar());
        setenv("SIBRA_URL_SERVICIO", servicio_.url().c_str(), 1);
        setenv("SIBRA_SITIO_WEB", (servicio_.url() + "/").c_str(), 1);
        setenv("SIBRA_CLAVE_ACTUALIZACION", claves_.clave_base64().c_str(), 1);
    }
    void TearDown() override {
        for (pid_t p : lanzados_) {
            // A failed spawn leaves -1, and kill(-1) as root signals every process of the machine.
            if (p <= 1) continue;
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
        posix_spawn_file_actions_t acciones;
        posix_spawn_file_actions_init(&acciones);
        if (!errores_.empty())
            posix_spawn_file_actions_addopen(&acciones, 2, errores_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, ruta.c_str(), &acciones, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&acciones);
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

    fs::path carpeta() const { return raiz_ / "appdata" / "app.telmora.escritorio"; }
    fs::path bitacora() const { return carpeta() / "bitacora.log"; }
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
        std::vector<std::string> salida, criterios{"--pid", std::to_string(pid), "--name", "^Sibra$"};
        if (solo_visibles) criterios.insert(criterios.begin(), "--onlyvisible");
        for (const auto& id : buscar_ventanas(criterios)) {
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

    // The running sibra processes of this test (its own per-user folder), whatever executable they run.
    std::vector<pid_t> procesos_sibra() const {
        std::vector<pid_t> salida;
        const std::string marca = "APPDATA=" + (raiz_ / "appdata").string();
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string nombre = e.path().filename().string();
            if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code ec;
            if (fs::read_symlink(e.path() / "exe", ec).filename() != "sibra") continue;
            std::istringstream entorno(leer(e.path() / "environ"));
            bool propio = false;
            for (std::string v; std::getline(entorno, v, '\0');) propio = propio || v == marca;
            if (propio) salida.push_back(pid_t(std::stoi(nombre)));
        }
        return salida;
    }
    // Whether some process holds the single-instance lock.
    bool candado_tomado() const {
        int fd = open((raiz_ / "rt" / "sibra.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return false;
        const bool libre = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);  // releases it again when it was free
        return !libre;
    }
    // The window manager's state atoms of a window.
    std::string estado_ventana(const std::string& id) {
        return salida_de("xprop -id " + id + " _NET_WM_STATE 2>/dev/null");
    }

    ServicioPruebas servicio_;
    ClavesMinisign claves_;
    fs::path raiz_;
    fs::path errores_;  // when set, where the programs launched write their standard error
    std::vector<pid_t> lanzados_;
};

TEST_F(ProgramaPrueba, ArrancaEnOrdenOcultaYUnaSegundaLlamadaLaMuestra) {
    pid_t primera = lanzar();
    esperar_arranque(primera);
    auto m = mensajes();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], "[arranque] Sibra 1.0.5");
    EXPECT_TRUE(esperar([&] { return fs::exists(carpeta() / "saludado"); }));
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

// WebKit warns on a page's console when a preload went unused, about three seconds after the page's load
// event; with SIBRA_CONSOLA_PAGINAS the pages' console goes to the standard error.
TEST_F(ProgramaPrueba, NingunaPaginaAvisaDeUnaPrecargaSinUsar) {
    errores_ = raiz_ / "consola.txt";
    setenv("SIBRA_CONSOLA_PAGINAS", "1", 1);
    pid_t pid = lanzar();
    unsetenv("SIBRA_CONSOLA_PAGINAS");
    esperar_arranque(pid);
    ASSERT_TRUE(esperar([&] { return fs::exists(carpeta() / "saludado"); }));
    // The four pages have loaded by the greeting; this waits past their check for a line that must not come.
    EXPECT_FALSE(esperar([&] { return leer(errores_).find("preloaded using link preload") != std::string::npos; }, 8s))
        << leer(errores_);
    (void)pedir_a_instancia("menu salir");
    EXPECT_EQ(esperar_fin(pid, 10s), 0);
}

TEST_F(ProgramaPrueba, LaEntradaEnLaBarraDeTareasSigueAlAjusteCadaVezQueSeMuestra) {
    pid_t pid = lanzar();
    esperar_arranque(pid);
    // The main window is one X window for the whole run, shown or hidden.
    const auto ventanas = principales(pid);
    ASSERT_EQ(ventanas.size(), 1u);
    const std::string id = ventanas[0];
    auto mostrar = [&] {
        ASSERT_EQ(pedir_a_instancia("mostrar").valor_o(""), "ok");
        ASSERT_TRUE(esperar([&] { return principales_visibles(pid) == 1; }));
    };
    // The window manager's state of a managed window; openbox drops WM_STATE once it has let the window go.
    auto gestionada = [&] {
        return salida_de("xprop -id " + id + " WM_STATE 2>/dev/null").find("Normal") != std::string::npos;
    };
    auto fuera_de_la_barra = [&] {
        return gestionada() && estado_ventana(id).find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
    };
    auto en_la_barra = [&] {
        return gestionada() && estado_ventana(id).find("_NET_WM_STATE_SKIP_TASKBAR") == std::string::npos;
    };
    auto guardar = [&](const char* ajustes) { std::ofstream(carpeta() / "preferencias.json") << ajustes; };

    // By default (false) Sibra only lives in the tray.
    mostrar();
    EXPECT_TRUE(esperar(fuera_de_la_barra)) << estado_ventana(id);

    // Switched on while hidden: the next showing lists it. The window manager lets the closed window go
    // before it is shown again, as it does for a user, who cannot reopen it within the same milliseconds.
    salida_de("xdotool windowactivate --sync " + id + " key --clearmodifiers alt+F4 2>/dev/null");
    ASSERT_TRUE(esperar([&] { return principales_visibles(pid) == 0 && !gestionada(); }));
    guardar(R"({"barra_tareas":true})");
    mostrar();
    EXPECT_TRUE(esperar(en_la_barra)) << estado_ventana(id);

    // Switched off while shown: bringing it forward again takes it out.
    guardar(R"({"barra_tareas":false})");
    mostrar();
    EXPECT_TRUE(esperar(fuera_de_la_barra)) << estado_ventana(id);

    (void)pedir_a_instancia("menu salir");
    EXPECT_EQ(esperar_fin(pid, 10s), 0);
}

TEST_F(ProgramaPrueba, UnaActualizacionFirmadaSeInstalaYElProgramaVuelveComoUnaSolaInstancia) {
    // The program runs from a copy of its own, which the update replaces. The package is a small
    // executable that starts the built program again.
    fs::path copia = raiz_ / "bin" / "sibra";
    fs::copy_file(SIBRA_EJECUTABLE, copia);
    const std::string paquete = "#!/bin/sh\n# 1.0.6\nexec '" + std::string(SIBRA_EJECUTABLE) + "' \"$@\"\n";
    publicar_manifiesto(
        servicio_,
        R"({"version":"1.0.6","notes":"","pub_date":"2026-01-01T00:00:00Z","platforms":{"linux-x86_64":{"url":")" +
            publicar_paquete(servicio_, "sibra-1.0.6", paquete) + R"(","signature":")" +
            a_base64(claves_.firmar(paquete)) + R"("}}})",
        1);
    pid_t pid = lanzar(copia.string());
    ASSERT_TRUE(esperar([&] { return hay_mensaje("[actualizador] hay 1.0.6; se pregunta"); })) << leer(bitacora());

    // The prompt is a window of its own on the desktop; its accept button is the default one.
    std::vector<std::string> dialogo;
    ASSERT_TRUE(esperar([&] {
        dialogo = buscar_ventanas({"--onlyvisible", "--name", "^Actualización de Sibra$"});
        return !dialogo.empty();
    }));
    EXPECT_EQ(servicio_.cuenta_de("/descargas/sibra-1.0.6"), 0) << "nada se descarga antes de aceptar";
    salida_de("xdotool windowactivate --sync " + dialogo[0] + " key --clearmodifiers Return 2>/dev/null");
    ASSERT_TRUE(esperar([&] { return hay_mensaje("[actualizador] instalada; reinicio"); })) << leer(bitacora());
    EXPECT_EQ(leer(copia), paquete);
    EXPECT_EQ(fs::status(copia).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read |
                                                                    fs::perms::group_exec | fs::perms::others_read |
                                                                    fs::perms::others_exec);

    // The same process starts again (exec keeps the pid): a second start line, and no second prompt (the
    // manifest was published for one check).
    ASSERT_TRUE(esperar([&] {
        auto m = mensajes();
        return std::count(m.begin(), m.end(), "[arranque] Sibra 1.0.5") == 2;
    })) << leer(bitacora());
    esperar_arranque(pid);
    EXPECT_TRUE(esperar([&] { return servicio_.cuenta_de("/descargas/latest.json") == 2; }));
    EXPECT_EQ(kill(pid, 0), 0);
    EXPECT_EQ(procesos_sibra(), std::vector<pid_t>{pid});
    EXPECT_TRUE(candado_tomado());

    // It is the one instance: a later launch shows its main window and ends with 0.
    EXPECT_EQ(principales_visibles(pid), 0);
    pid_t otra = lanzar();
    EXPECT_EQ(esperar_fin(otra), 0);
    EXPECT_TRUE(esperar([&] { return principales_visibles(pid) == 1; }));
    EXPECT_EQ(procesos_sibra(), std::vector<pid_t>{pid});
    auto m = mensajes();
    EXPECT_EQ(std::count(m.begin(), m.end(), "[arranque] Sibra 1.0.5"), 2) << "la otra no arrancó nada";
    EXPECT_FALSE(hay_mensaje("[actualizador] fallo")) << leer(bitacora());

    (void)pedir_a_instancia("menu salir");
    EXPECT_EQ(esperar_fin(pid, 10s), 0);
}

// The program switches the desktop's accessibility on to read browsers' fields; the desktop keeps that
// for every later login, so "Salir" leaves it as it was before the start.
TEST_F(ProgramaPrueba, ElInterruptorDeAccesibilidadQuedaComoEstabaTrasSalir) {
    const auto antes = accesibilidad();
    if (!antes) GTEST_SKIP() << "no hay bus de accesibilidad en esta sesión";
    for (bool inicial : {false, true}) {
        SCOPED_TRACE(inicial ? "encendido antes" : "apagado antes");
        ASSERT_TRUE(poner_accesibilidad(inicial));
        ASSERT_EQ(accesibilidad(), inicial);
        pid_t pid = lanzar();
        esperar_arranque(pid);
        EXPECT_TRUE(esperar([] { return accesibilidad() == true; })) << "el programa lo enciende al arrancar";
        (void)pedir_a_instancia("menu salir");
        EXPECT_EQ(esperar_fin(pid, 10s), 0);
        EXPECT_EQ(accesibilidad(), inicial);
    }
    (void)poner_accesibilidad(*antes);
}

// Without XDG_RUNTIME_DIR the single instance lives in sibra-<uid> of the temporary folder; one that
// another user made first is refused with a clear message, and nothing is put in it.
TEST_F(ProgramaPrueba, UnaCarpetaDeEjecucionAjenaSeRechazaAlArrancar) {
    if (getuid() != 0) GTEST_SKIP() << "solo root puede dar una carpeta a otro usuario";
    const fs::path tmp = raiz_ / "tmp";
    const fs::path ajena = tmp / ("sibra-" + std::to_string(getuid()));
    fs::create_directories(ajena);
    fs::permissions(ajena, fs::perms::owner_all);
    ASSERT_EQ(chown(ajena.c_str(), 12345, 12345), 0);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    errores_ = raiz_ / "errores.txt";
    pid_t pid = lanzar();
    unsetenv("TMPDIR");
    setenv("XDG_RUNTIME_DIR", (raiz_ / "rt").c_str(), 1);
    EXPECT_EQ(esperar_fin(pid, 20s), 101);
    EXPECT_EQ(leer(errores_), "no se pudo arrancar Sibra: la carpeta de ejecución " + ajena.string() +
                                  " no es privada (pertenece a otro usuario); Sibra no la usa\n");
    EXPECT_TRUE(fs::is_empty(ajena));
}

}  // namespace
