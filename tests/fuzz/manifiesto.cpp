// The update manifest, against a running version and a platform name from the input.
#include "aplicacion/actualizador.hpp"
#include "comun_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    Entrada e(datos, largo);
    const std::string version = e.pieza();
    const std::string cuerpo = e.resto();
    (void)leer_manifiesto(cuerpo, "1.0.5", "linux-x86_64");
    (void)leer_manifiesto(cuerpo, version, version);
    (void)comparar_versiones(version, cuerpo);
    (void)direccion_segura(cuerpo);
    return 0;
}
