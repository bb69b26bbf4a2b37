#pragma once

#include <string>

// The hosted back end. The values are fixed at build time (CMake cache values SIBRA_URL_SERVICIO,
// SIBRA_CLAVE_ANONIMA, SIBRA_SITIO_WEB). Builds made with SIBRA_SERVICIO_DESDE_ENTORNO=ON also take
// the environment variables of the same names when they are set, so that a test or local run can point a
// built program at a test back end on a port chosen at run time; tests in the same process use
// `fijar_servicio` instead.

extern const char* const URL_SERVICIO;   // scheme and host, no trailing slash
extern const char* const CLAVE_ANONIMA;  // the service's anonymous public key
extern const char* const SITIO_WEB;      // the maker's site, with a trailing slash

struct Servicio {
    std::string url;
    std::string clave_anonima;
    std::string sitio_web;
};

// The values in force. Any thread.
Servicio servicio();
// Replaces the values in force for the rest of the process (tests). Any thread.
void fijar_servicio(Servicio valores);
