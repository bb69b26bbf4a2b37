// Minisign public keys and signatures as the update check receives them: key, signature and file from
// the input, and the signature also against a fixed key.
#include "aplicacion/minisign.hpp"
#include "comun_fuzz.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/firmas.hpp"

#include <memory>

namespace {

// The key of a build with the default options: Base64 of its two-line file.
constexpr const char* CLAVE =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkEzMkYyRjY1MEVENDA4MwpSV1NEUU8xUTl2SXlLc1pieUhTS0tmTjU1WlpJRjdwL3JkSTV1WEpBVzlOdlNZYzJGZE9aUm5PZQo=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static auto* firmas = crear_firmas().release();
    Entrada e(datos, largo);
    const std::string clave = e.pieza();
    const std::string firma = e.pieza();
    const std::string contenido = e.resto();
    (void)verificar_minisign(*firmas, clave, firma, contenido);
    (void)verificar_minisign(*firmas, CLAVE, firma, contenido);
    return 0;
}
