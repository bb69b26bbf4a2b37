#pragma once

#include "apoyo/servicio/servicio_pruebas.hpp"

#include <string>

// The update manifest /descargas/latest.json (204, no update, until one is published) and the
// packages it names, under /descargas/.
void modulo_descargas(httplib::Server& servidor, ServicioPruebas& servicio);

// The manifest text for the next `veces` checks (veces < 0: every one).
void publicar_manifiesto(ServicioPruebas& servicio, const std::string& texto, int veces = -1);
// A package at /descargas/<nombre>; returns its full address.
std::string publicar_paquete(ServicioPruebas& servicio, const std::string& nombre, const std::string& bytes);
