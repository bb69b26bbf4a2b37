#pragma once

#include "apoyo/servicio/servicio_pruebas.hpp"

#include <vector>

// The routes of the test back end, one module each. A new route family (the dictation function, the
// update manifest and its packages, ...) is a function of this shape in a file of its own here, listed
// in modulos_servicio() in modulos.cpp. Wrap every handler with ServicioPruebas::atendido.

// /auth/v1/signup, /auth/v1/token (password, pkce, refresh_token), /auth/v1/authorize.
void modulo_autenticacion(httplib::Server& servidor, ServicioPruebas& servicio);
// /functions/v1/account.
void modulo_cuenta(httplib::Server& servidor, ServicioPruebas& servicio);

std::vector<ModuloServicio> modulos_servicio();
