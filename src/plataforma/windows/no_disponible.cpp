// Stand-in for the web windows, which the Windows build does not have yet: it reports that they are not
// available, so start-up takes its error path instead of pretending to have worked.
#include "plataforma/escritorio.hpp"
#include "plataforma/fabrica.hpp"

Resultado<std::unique_ptr<AnfitrionWeb>> crear_anfitrion_web() {
    return fallo("la ventana web no está disponible todavía en la versión para Windows");
}
