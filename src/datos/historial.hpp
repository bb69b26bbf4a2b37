#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "datos/base.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The table `dictados` of the history database (datos/base.hpp): one row per transcribed dictation.

struct Dictado {
    std::int64_t id = 0;
    std::string texto;
    std::int64_t palabras = 0;
    std::int64_t cuando = 0;  // Unix seconds
    std::string programa, titulo, ruta;
};

struct PalabrasDelDia {
    std::string dia;  // local date YYYY-MM-DD
    std::int64_t palabras = 0;
    bool operator==(const PalabrasDelDia&) const = default;
};

struct ProgramaFrecuente {
    std::string programa;
    std::string ruta;  // latest non-empty path of the program, or ""
    std::int64_t n = 0;
    bool operator==(const ProgramaFrecuente&) const = default;
};

// Stores a dictation stamped with the current time.
Hecho guardar_dictado(Base& base, std::string_view texto, std::int64_t palabras, std::string_view programa,
                      std::string_view titulo, std::string_view ruta);
// Newest first by id (order of insertion).
Resultado<std::vector<Dictado>> ultimos_dictados(Base& base, std::int64_t limite);
// Word sums per local date over the last `dias` × 86400 seconds, ascending by date.
Resultado<std::vector<PalabrasDelDia>> palabras_por_dia(Base& base, std::int64_t dias);
Resultado<std::int64_t> palabras_totales(Base& base);
Resultado<std::int64_t> contar_dictados(Base& base);
// Most dictations first; rows without a program are left out.
Resultado<std::vector<ProgramaFrecuente>> programas_frecuentes(Base& base, std::int64_t limite);
// Today's and yesterday's local dates, YYYY-MM-DD, by SQLite's clock.
Resultado<std::string> fecha_hoy(Base& base);
Resultado<std::string> fecha_ayer(Base& base);

// The date before a YYYY-MM-DD text, by the Gregorian calendar (fields that do not read as numbers count
// as year 0, month 1, day 1).
std::string dia_anterior(std::string_view fecha);

// One history item as the pages get it: id, texto, palabras, cuando, programa, titulo (no ruta).
json_ordenado entrada_historial(const Dictado& dictado);

// Command body: the newest `limite` rows (clamped to 1..2000) whose text contains `texto` without case,
// after trimming it; an empty query keeps them all. Replies with an array of history items, newest first.
Resultado<json_ordenado> historial_buscar(std::string_view texto, std::int64_t limite);
