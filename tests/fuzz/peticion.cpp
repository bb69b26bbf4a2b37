// The first line of a request to the loopback listener, and the path it must carry.
#include "comun/texto.hpp"
#include "comun_fuzz.hpp"
#include "datos/google.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    Entrada e(datos, largo);
    const std::string ruta = e.pieza();
    std::string linea = e.resto();
    if (!es_utf8_valido(linea)) linea.clear();  // as the listener does
    (void)leer_peticion_navegador(linea, ruta);
    (void)leer_peticion_navegador(linea, "/");
    return 0;
}
