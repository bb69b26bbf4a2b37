// Replies of the transcription function.
#include "motor/dictado.hpp"

#include "comun_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    Entrada e(datos, largo);
    const auto estado = e.valor<std::uint16_t>();
    const std::string cuerpo = e.resto();
    (void)leer_respuesta_dictado(estado, cuerpo);
    (void)leer_respuesta_dictado(200, cuerpo);
    return 0;
}
