// Started by the process test from a copy of its own file: takes the single instance, registers a change
// to undo at the end, deletes its file so that the restart cannot run it, restarts, and says on its
// standard output how that went ("fallo TEXT", "deshecho si|no"); it ends once its input says "fin".
#include "comun/salida.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/proceso.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    recordar_proceso(argc, argv);
    if (argc < 2) return 2;
    const std::filesystem::path deshecho = argv[1];
    auto reclamo = reclamar_instancia("mostrar");
    if (!reclamo || !reclamo->primaria) return 3;
    reclamo->primaria->atender([](const std::string&) { return std::string("ok"); });
    if (!deshacer_al_salir([deshecho] { std::ofstream(deshecho) << "1"; })) return 4;
    std::error_code ec;
    if (!std::filesystem::remove(ruta_ejecutable(), ec)) return 5;
    auto hecho = reiniciar_proceso();
    std::cout << "fallo " << (hecho ? std::string() : hecho.error()) << "\n"
              << "deshecho " << (std::filesystem::exists(deshecho) ? "si" : "no") << std::endl;
    std::string linea;
    std::getline(std::cin, linea);
    terminar_proceso(0);
}
