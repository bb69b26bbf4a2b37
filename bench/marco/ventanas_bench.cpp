// From nothing to the four web views with their pages loaded (the main window and the three
// pop-ups, as the program builds them), and what they cost in memory: the PSS of this process and
// of its web-engine children; then what the main window costs in CPU at rest, shown and hidden.
// Needs a display: run it inside scripts/sesion-pruebas.
#include "motor/ventanas.hpp"

#include "apoyo/escritorio/iterar.hpp"
#include "marco/aplicacion.hpp"
#include "marco/configuracion.hpp"
#include "plataforma/escritorio.hpp"
#include "plataforma/fabrica.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

AnfitrionWeb* anfitrion() {
    static AnfitrionWeb* a = []() -> AnfitrionWeb* {
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
        setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        if (!getenv("DISPLAY")) return nullptr;
        auto r = crear_anfitrion_web();
        return r ? r.valor().release() : nullptr;
    }();
    return a;
}

long pss_kb(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string clave;
    long valor = 0;
    while (f >> clave) {
        if (clave == "Pss:") {
            f >> valor;
            return valor;
        }
        f.ignore(1 << 20, '\n');
    }
    return 0;
}

// A process as /proc/PID/stat tells it: its name (cut by the kernel to 15 characters), its parent and
// its CPU ticks (user + system).
struct Estado {
    int pid = 0, padre = 0;
    std::string nombre;
    long long ticks = 0;
};

std::optional<Estado> estado_de(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linea;
    std::getline(f, linea);
    auto abre = linea.find('('), cierre = linea.rfind(')');
    if (abre == std::string::npos || cierre == std::string::npos) return std::nullopt;
    Estado e;
    e.pid = pid;
    e.nombre = linea.substr(abre + 1, cierre - abre - 1);
    std::istringstream resto(linea.substr(cierre + 2));
    std::string campo;
    for (int i = 3; i <= 15 && resto >> campo; ++i) {
        if (i == 4) e.padre = std::stoi(campo);
        if (i == 14 || i == 15) e.ticks += std::stoll(campo);
    }
    return e;
}

// This process's direct children (the web and network processes).
std::vector<Estado> hijos() {
    std::vector<Estado> salida;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string nombre = e.path().filename();
        if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
        auto estado = estado_de(std::stoi(nombre));
        if (estado && estado->padre == getpid()) salida.push_back(*estado);
    }
    return salida;
}

// This process and its direct children.
std::pair<long, int> pss_total() {
    long total = pss_kb(getpid());
    int procesos = 1;
    for (const auto& h : hijos()) {
        total += pss_kb(h.pid);
        ++procesos;
    }
    return {total, procesos};
}

void CuatroVistasCargadas(benchmark::State& estado) {
    AnfitrionWeb* a = anfitrion();
    if (!a) {
        estado.SkipWithError("sin pantalla: ejecutar en scripts/sesion-pruebas");
        return;
    }
    for (auto _ : estado) {
        auto t0 = std::chrono::steady_clock::now();
        marco::Aplicacion app(*a, marco::configuracion_app(), marco::recursos_app());
        if (!app.crear_ventanas_configuradas()) return estado.SkipWithError("ventana principal");
        auto isla = crear_ventana_isla(app);
        auto rescate = crear_ventana_rescate(app);
        auto correccion = crear_ventana_correccion(app);
        if (!isla || !rescate || !correccion) return estado.SkipWithError("ventanas emergentes");
        marco::Ventana* todas[] = {app.ventana("main"), isla.valor(), rescate.valor(), correccion.valor()};
        bool listas = pruebas::iterar_hasta(
            *a,
            [&] {
                for (auto* v : todas)
                    if (!v->pagina_lista()) return false;
                return true;
            },
            60000);
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!listas) return estado.SkipWithError("las páginas no cargaron");
        estado.SetIterationTime(ms / 1000.0);
        // Settled memory, as it stays while the program idles.
        pruebas::iterar_hasta(*a, [] { return false; }, 1500);
        auto [kb, procesos] = pss_total();
        estado.counters["hasta_cargadas_ms"] = ms;
        estado.counters["pss_mb"] = static_cast<double>(kb) / 1024.0;
        estado.counters["procesos"] = procesos;
        estado.counters["paginas_del_programa"] = marco::recursos_app().contiene("/prueba.html") ? 0 : 1;
    }
}
// One iteration: a second set of views in the same process would share the engine's caches.
BENCHMARK(CuatroVistasCargadas)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

long long ticks_de(int pid) {
    auto e = estado_de(pid);
    return e ? e->ticks : 0;
}

std::vector<int> procesos_web() {
    std::vector<int> salida;
    for (const auto& h : hijos())
        if (h.nombre.rfind("WebKitWebProc", 0) == 0) salida.push_back(h.pid);
    return salida;
}

// Percent of one core used by the web processes and by this (the UI) process while the loop runs `ms`.
std::pair<double, double> cpu_durante(AnfitrionWeb& a, int ms) {
    const auto web = procesos_web();
    long long web0 = 0, web1 = 0;
    for (int p : web) web0 += ticks_de(p);
    const long long ui0 = ticks_de(getpid());
    const auto t0 = std::chrono::steady_clock::now();
    // The plain loop: iterar_hasta's own wake-ups would count against the UI process.
    a.publicar_tras(ms, [&a] { a.salir(); });
    a.correr();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (int p : web) web1 += ticks_de(p);
    const long long ui1 = ticks_de(getpid());
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {100.0 * static_cast<double>(web1 - web0) / tick / s, 100.0 * static_cast<double>(ui1 - ui0) / tick / s};
}

// Replies of the main page's commands: signed out, or signed in with empty figures.
marco::ManejadorComandos respuestas(bool con_sesion) {
    return [con_sesion](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
        if (l.comando == "cuenta")
            r->exito(con_sesion ? R"({"correo":"ana@example.com","hay_sesion":true,"sin_red":false})"
                                : R"({"correo":"","hay_sesion":false,"sin_red":false})");
        else if (l.comando == "estadisticas")
            r->exito(R"({"palabras_hoy":0,"palabras_total":0,"dictados_total":0,"racha":0,"mejor_racha":0,)"
                     R"("palabras_diccionario":0,"por_dia":[],"por_programa":[],"hitos_siempre":[100,500],)"
                     R"("avance_siempre":0})");
        else if (l.comando == "historial_buscar" || l.comando == "diccionario_listar") r->exito("[]");
        else if (l.comando == "ajustes_leer") r->exito("{}");
        else r->exito("null");
        return true;
    };
}

// The main window at rest, as the user leaves it: the sign-in gate with its living backdrop, the home
// view once signed in, and then hidden. Percent of one core over 10 s each, after 3 s to settle.
void CpuDeLaVentanaPrincipal(benchmark::State& estado) {
    AnfitrionWeb* a = anfitrion();
    if (!a) {
        estado.SkipWithError("sin pantalla: ejecutar en scripts/sesion-pruebas");
        return;
    }
    for (auto _ : estado) {
        for (bool con_sesion : {false, true}) {
            marco::Aplicacion app(*a, marco::configuracion_app(), marco::recursos_app());
            app.registrar_comandos(respuestas(con_sesion));
            if (!app.crear_ventanas_configuradas()) return estado.SkipWithError("ventana principal");
            marco::Ventana* v = app.ventana("main");
            if (!pruebas::iterar_hasta(*a, [&] { return v->pagina_lista(); }, 60000))
                return estado.SkipWithError("la página no cargó");
            v->presentar();
            pruebas::iterar_hasta(*a, [] { return false; }, 3000);
            auto [web, ui] = cpu_durante(*a, 10000);
            const std::string escena = con_sesion ? "inicio" : "puerta";
            estado.counters[escena + "_web_pct"] = web;
            estado.counters[escena + "_ui_pct"] = ui;
            v->ocultar();
            pruebas::iterar_hasta(*a, [] { return false; }, 2000);
            std::tie(web, ui) = cpu_durante(*a, 10000);
            estado.counters[escena + "_oculta_web_pct"] = web;
            estado.counters[escena + "_oculta_ui_pct"] = ui;
        }
        estado.SetIterationTime(1);
    }
}
BENCHMARK(CpuDeLaVentanaPrincipal)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
