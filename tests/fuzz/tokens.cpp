// Token replies of the authentication service: any status, any body, any clock.
#include "comun_fuzz.hpp"
#include "datos/sesion.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    Entrada e(datos, largo);
    const auto estado = e.valor<std::uint16_t>();
    const auto ahora = e.valor<std::int64_t>();
    const std::string cuerpo = e.resto();
    (void)leer_tokens(estado, cuerpo, ahora);
    (void)leer_tokens(200, cuerpo, ahora);
    (void)respuesta_tokens(estado, cuerpo, ahora);
    return 0;
}
