#include "datos/servicio.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

const char* const URL_SERVICIO = SIBRA_URL_SERVICIO;
const char* const CLAVE_ANONIMA = SIBRA_CLAVE_ANONIMA;
const char* const SITIO_WEB = SIBRA_SITIO_WEB;
const char* const CLAVE_ACTUALIZACION = SIBRA_CLAVE_ACTUALIZACION;

namespace {

// The environment and the values a test sets are read only in test builds; a release build never looks
// at either.
#if SIBRA_AJUSTES_DE_PRUEBA
std::mutex& candado() {
    static auto* c = new std::mutex;
    return *c;
}

std::optional<Servicio>& fijado() {
    static auto* s = new std::optional<Servicio>;
    return *s;
}
#endif

const char* del_entorno(const char* variable) {
#if SIBRA_AJUSTES_DE_PRUEBA
    if (const char* v = std::getenv(variable); v && *v) return v;
#else
    (void)variable;
#endif
    return nullptr;
}

std::string valor(const char* variable, const char* compilado) {
    const char* v = del_entorno(variable);
    return v ? v : compilado;
}

}  // namespace

Servicio servicio() {
#if SIBRA_AJUSTES_DE_PRUEBA
    std::lock_guard bloqueo(candado());
    if (fijado()) return *fijado();
#endif
    return {valor("SIBRA_URL_SERVICIO", URL_SERVICIO), valor("SIBRA_CLAVE_ANONIMA", CLAVE_ANONIMA),
            valor("SIBRA_SITIO_WEB", SITIO_WEB), valor("SIBRA_CLAVE_ACTUALIZACION", CLAVE_ACTUALIZACION)};
}

#if SIBRA_AJUSTES_DE_PRUEBA
void fijar_servicio(Servicio valores) {
    std::lock_guard bloqueo(candado());
    fijado() = std::move(valores);
}
#endif

bool control_de_pruebas() { return del_entorno("SIBRA_CONTROL_PRUEBAS") != nullptr; }
