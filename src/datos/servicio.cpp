#include "datos/servicio.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

const char* const URL_SERVICIO = SIBRA_URL_SERVICIO;
const char* const CLAVE_ANONIMA = SIBRA_CLAVE_ANONIMA;
const char* const SITIO_WEB = SIBRA_SITIO_WEB;

namespace {

std::mutex& candado() {
    static auto* c = new std::mutex;
    return *c;
}

std::optional<Servicio>& fijado() {
    static auto* s = new std::optional<Servicio>;
    return *s;
}

std::string valor(const char* variable, const char* compilado) {
#if SIBRA_SERVICIO_DESDE_ENTORNO
    if (const char* v = std::getenv(variable); v && *v) return v;
#else
    (void)variable;
#endif
    return compilado;
}

}  // namespace

Servicio servicio() {
    std::lock_guard bloqueo(candado());
    if (fijado()) return *fijado();
    return {valor("SIBRA_URL_SERVICIO", URL_SERVICIO), valor("SIBRA_CLAVE_ANONIMA", CLAVE_ANONIMA),
            valor("SIBRA_SITIO_WEB", SITIO_WEB)};
}

void fijar_servicio(Servicio valores) {
    std::lock_guard bloqueo(candado());
    fijado() = std::move(valores);
}
