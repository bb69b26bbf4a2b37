// From nothing to the four web views with their pages loaded (the main window and the three
// pop-ups, as the program builds them), and what they cost in memory: the PSS of this process and
// of its web-engine children. Needs a display: run it inside scripts/sesion-pruebas.
#include "marco/aplicacion.hpp"
#include "marco/configuracion.hpp"
#include "motor/ventanas.hpp"
#include "plataforma/escritorio.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

// This process and its direct children (the web and network processes).
std::pair<long, int> pss_total() {
    long total = pss_kb(getpid());
    int procesos = 1;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string nombre = e.path().filename();
        if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream f(e.path() / "stat");
        std::string linea;
        std::getline(f, linea);
        auto cierre = linea.rfind(')');
        if (cierre == std::string::npos) continue;
        std::istringstream resto(linea.substr(cierre + 2));
        char estado;
        int padre = 0;
        resto >> estado >> padre;
        if (padre == getpid()) {
            total += pss_kb(std::stoi(nombre));
            ++procesos;
        }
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
        bool listas = a->iterar_hasta([&] {
            for (auto* v : todas)
                if (!v->pagina_lista()) return false;
            return true;
        }, 60000);
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!listas) return estado.SkipWithError("las páginas no cargaron");
        estado.SetIterationTime(ms / 1000.0);
        // Settled memory, as it stays while the program idles.
        a->iterar_hasta([] { return false; }, 1500);
        auto [kb, procesos] = pss_total();
        estado.counters["hasta_cargadas_ms"] = ms;
        estado.counters["pss_mb"] = static_cast<double>(kb) / 1024.0;
        estado.counters["procesos"] = procesos;
        estado.counters["paginas_del_programa"] = marco::recursos_app().contiene("/prueba.html") ? 0 : 1;
    }
}
// One iteration: a second set of views in the same process would share the engine's caches.
BENCHMARK(CuatroVistasCargadas)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
