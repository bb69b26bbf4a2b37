#include "datos/servicio.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>

const char* const URL_SERVICIO = SIBRA_URL_SERVICIO;
const char* const CLAVE_ANONIMA = SIBRA_CLAVE_ANONIMA;
const char* const SITIO_WEB = SIBRA_SITIO_WEB;
const char* const CLAVE_ACTUALIZACION = SIBRA_CLAVE_ACTUALIZACION;

namespace {

std::mutex& candado() {
    static auto* c = new std::mutex;
    return *c;
}

std::optional<Servicio>& fijado() {
    static auto* s = new std::optional<Servicio>;
    return *s;
}

// The environment is read only in test builds; a release build never looks at it.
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
    std::lock_guard bloqueo(candado());
    if (fijado()) return *fijado();
    return {valor("SIBRA_URL_SERVICIO", URL_SERVICIO), valor("SIBRA_CLAVE_ANONIMA", CLAVE_ANONIMA),
            valor("SIBRA_SITIO_WEB", SITIO_WEB), valor("SIBRA_CLAVE_ACTUALIZACION", CLAVE_ACTUALIZACION)};
}

void fijar_servicio(Servicio valores) {
    std::lock_guard bloqueo(candado());
    fijado() = std::move(valores);
}

bool control_de_pruebas() { return del_entorno("SIBRA_CONTROL_PRUEBAS") != nullptr; }
