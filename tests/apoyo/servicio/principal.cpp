// servicio_pruebas: the test back end as a program of its own, for the local run and whole-program tests.
//   servicio_pruebas [--usuario CORREO:CONTRASENA]... [--pendiente] [--vida SEGUNDOS] [--clave CLAVE]
// Prints the port it listens on (127.0.0.1), one line, then serves until SIGTERM or SIGINT.
#include "apoyo/servicio/servicio_pruebas.hpp"
#include "datos/servicio.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGTERM);
    sigaddset(&senales, SIGINT);
    pthread_sigmask(SIG_BLOCK, &senales, nullptr);  // before the server's threads exist, so they inherit it

    ServicioPruebas servicio;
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
        } else {
            std::fprintf(stderr, "uso: %s [--usuario CORREO:CONTRASENA]... [--pendiente] [--vida SEGUNDOS] [--clave CLAVE]\n", argv[0]);
            return 2;
        }
    }
    if (!servicio.arrancar()) {
        std::fprintf(stderr, "no se pudo abrir un puerto en 127.0.0.1\n");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(servicio.puerto()));
    std::fflush(stdout);
    int senal = 0;
    sigwait(&senales, &senal);
    servicio.parar();
    return 0;
}
