#pragma once

#include "datos/historial.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <string>

// SQLite's clock for tests: a default VFS that wraps the system's one and answers "now" with a fixed
// instant, so date('now','localtime') and strftime('%s','now') are reproducible.
void fijar_ahora_sqlite(std::int64_t unix_segundos);

// 1970-based seconds of a UTC calendar time.
std::int64_t utc(int anio, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0);

// Inserts a row with a chosen time, bypassing the real clock of guardar_dictado.
void insertar_dictado(Base& base, const std::string& texto, std::int64_t palabras, std::int64_t cuando,
                      const std::string& programa = "", const std::string& ruta = "");
