// servicio_pruebas: the test back end as a program of its own, for the local run and whole-program tests.
//   servicio_pruebas [--usuario CORREO:CONTRASENA]... [--pendiente] [--vida SEGUNDOS] [--clave CLAVE]
//                    [--descargas CARPETA]
// Prints the port it listens on (127.0.0.1), one line, then serves until SIGTERM or SIGINT.
// --descargas publishes every file of CARPETA under /descargas/, with "{servicio}" in its .json files
// replaced by this server's address (an update manifest naming packages of the same folder).
#include "apoyo/servicio/descargas.hpp"
#include "apoyo/servicio/servicio_pruebas.hpp"
#include "datos/servicio.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGTERM);
    sigaddset(&senales, SIGINT);
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);  // before the server's threads exist, so they inherit it

    ServicioPruebas servicio;
    std::string descargas;
    servicio.fijar_clave_anonima(CLAVE_ANONIMA);  // what a program built with the same settings sends
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hay_valor = i + 1 < argc;
        if (a == "--usuario" && hay_valor) {
            const std::string v = argv[++i];
            const auto dos_puntos = v.find(':');
            if (dos_puntos == std::string::npos) {
                std::fprintf(stderr, "--usuario espera CORREO:CONTRASENA\n");
                return 2;
            }
            servicio.anadir_usuario({v.substr(0, dos_puntos), v.substr(dos_puntos + 1), "", true});
        } else if (a == "--pendiente") {
            servicio.fijar_confirmacion_pendiente(true);
        } else if (a == "--vida" && hay_valor) {
            servicio.fijar_vida_tokens(std::stoll(argv[++i]));
        } else if (a == "--clave" && hay_valor) {
            servicio.fijar_clave_anonima(argv[++i]);
        } else if (a == "--descargas" && hay_valor) {
            descargas = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "uso: %s [--usuario CORREO:CONTRASENA]... [--pendiente] [--vida SEGUNDOS] [--clave CLAVE] [--descargas CARPETA]\n",
                argv[0]);
            return 2;
        }
    }
    if (!servicio.arrancar()) {
        std::fprintf(stderr, "no se pudo abrir un puerto en 127.0.0.1\n");
        return 1;
    }
    if (!descargas.empty()) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(descargas, ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream f(e.path(), std::ios::binary);
            std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
            if (e.path().extension() == ".json")
                for (auto p = bytes.find("{servicio}"); p != std::string::npos; p = bytes.find("{servicio}", p))
                    bytes.replace(p, 10, servicio.url());
            publicar_paquete(servicio, e.path().filename().string(), bytes);
        }
        if (ec) {
            std::fprintf(stderr, "no se puede leer %s\n", descargas.c_str());
            return 2;
        }
    }
    std::printf("%u\n", static_cast<unsigned>(servicio.puerto()));
    std::fflush(stdout);
    int senal = 0;
    sigwait(&senales, &senal);
    servicio.parar();
    return 0;
}
