// Started by the process tests. First argument:
//   dormir FIN     runs until the file FIN exists (a running copy that an update replaces)
//   argumentos OUT writes its arguments, one per line, as UTF-8 to OUT
//   reiniciar DIR  first run: takes the single instance and restarts; the restarted run writes to
//                  DIR/segunda whether it could take the single instance, and ends
//   reinicio_fallido DIR  takes the single instance, moves its own file away so that the restart cannot
//                  start a new copy, restarts, writes the failure to DIR/fallo and runs until DIR/fin exists
//   aviso EXE OUT  starts EXE with its output in OUT, writes the text of the message box it shows to
//                  OUT.aviso (UTF-8), closes the box, and ends with EXE's exit code (98: no box came)
#include "apoyo_windows.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/proceso.hpp"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

fs::path ruta_utf8(const std::string& texto) { return fs::path(std::u8string(texto.begin(), texto.end())); }

}  // namespace

int main(int argc, char** argv) {
    recordar_proceso(argc, argv);
    const auto args = argumentos_proceso();
    if (args.size() < 3) return 2;
    const std::string& orden = args[1];
    const fs::path ruta = ruta_utf8(args[2]);
    if (orden == "dormir") {
        for (int i = 0; i < 600 && !fs::exists(ruta); ++i) Sleep(50);
        return 0;
    }
    if (orden == "argumentos") {
        std::ofstream salida(ruta, std::ios::binary);
        for (const auto& a : args) salida << a << "\n";
        return salida ? 0 : 3;
    }
    if (orden == "reiniciar") {
        const fs::path marca = ruta / "primera";
        auto reclamo = reclamar_instancia("mostrar");
        if (!fs::exists(marca)) {
            std::ofstream(marca) << "1";
            if (!reclamo || !reclamo->primaria) return 4;
            reclamo->primaria->atender([](const std::string&) { return std::string("ok"); });
            auto hecho = reiniciar_proceso();
            return hecho ? 0 : 5;
        }
        std::ofstream(ruta / "segunda") << (reclamo && reclamo->primaria ? "primaria" : "secundaria");
        return 0;
    }
    if (orden == "reinicio_fallido") {
        auto reclamo = reclamar_instancia("mostrar");
        if (!reclamo || !reclamo->primaria) return 4;
        reclamo->primaria->atender([](const std::string&) { return std::string("ok"); });
        const fs::path propio = ruta_ejecutable();
        if (!MoveFileW(propio.c_str(), fs::path(propio).concat(L".aparte").c_str())) return 6;
        auto hecho = reiniciar_proceso();
        if (hecho) return 5;
        std::ofstream(ruta / "fallo", std::ios::binary) << hecho.error();
        for (int i = 0; i < 600 && !fs::exists(ruta / "fin"); ++i) Sleep(50);
        return 0;
    }
    if (orden == "aviso" && args.size() >= 4) {
        const fs::path salida = ruta_utf8(args[3]);
        Hijo hijo(ruta, entre_comillas(ruta), salida);
        if (!hijo.empezado()) return 97;
        auto aviso = cerrar_aviso_de(hijo.pid(), 60000);
        if (!aviso) return 98;
        std::ofstream(fs::path(salida).concat(".aviso"), std::ios::binary) << utf8(fs::path(aviso->texto));
        auto codigo = hijo.esperar(30000);
        return codigo ? static_cast<int>(*codigo) : 96;
    }
    return 2;
}
