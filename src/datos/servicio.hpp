#pragma once

#include <string>

// The hosted back end, the maker's site and the update key: the program's one source of these values.
// They are fixed at build time (CMake cache values SIBRA_URL_SERVICIO, SIBRA_CLAVE_ANONIMA,
// SIBRA_SITIO_WEB, SIBRA_CLAVE_ACTUALIZACION). Only builds made with SIBRA_AJUSTES_DE_PRUEBA also take
// the environment variables of the same names when they are set, so that a test or local run can point a
// built program at a test back end on a port chosen at run time; tests in the same process use
// `fijar_servicio` instead.

extern const char* const URL_SERVICIO;         // scheme and host, no trailing slash
extern const char* const CLAVE_ANONIMA;        // the service's anonymous public key
extern const char* const SITIO_WEB;            // the maker's site, with a trailing slash
extern const char* const CLAVE_ACTUALIZACION;  // Base64 of the minisign public-key file of the updates

struct Servicio {
    std::string url;
    std::string clave_anonima;
    std::string sitio_web;
    std::string clave_actualizacion = CLAVE_ACTUALIZACION;
};

// The values in force. Any thread.
Servicio servicio();
// Replaces the values in force for the rest of the process (tests; test builds only). Any thread.
void fijar_servicio(Servicio valores);

// Whether the single-instance socket takes the whole-program tests' requests (tray items chosen from
// outside): only in builds made with SIBRA_AJUSTES_DE_PRUEBA, and then only when SIBRA_CONTROL_PRUEBAS is
// set. Any thread.
bool control_de_pruebas();
