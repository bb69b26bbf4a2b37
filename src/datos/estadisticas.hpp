#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "datos/historial.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The statistics of the home view, computed from the history database.

inline constexpr std::array<std::uint64_t, 11> TABLA_HITOS = {100,   500,    1000,   5000,   10000,  25000,
                                                              50000, 100000, 250000, 500000, 1000000};
inline constexpr std::int64_t DIAS_ESTADISTICAS = 400;

struct Estadisticas {
    std::int64_t palabras_hoy = 0;
    std::int64_t palabras_total = 0;
    std::int64_t dictados_total = 0;
    std::int64_t racha = 0;
    std::int64_t mejor_racha = 0;
    std::int64_t palabras_diccionario = 0;
    std::vector<PalabrasDelDia> por_dia;
    std::vector<ProgramaFrecuente> por_programa;
    std::vector<std::uint64_t> hitos_siempre;
    double avance_siempre = 0;
};

// Consecutive dates of `dias` that end today, or yesterday when today has none yet.
std::int64_t calcular_racha(const std::vector<std::string>& dias, const std::string& hoy, const std::string& ayer);
// The longest run of consecutive dates in `dias` (ascending, without repeats).
std::int64_t calcular_mejor_racha(const std::vector<std::string>& dias);
// The six milestones around a word total.
std::vector<std::uint64_t> hitos_para(std::int64_t total);
// Progress from 0 to 1 along the milestones, each gap taking an equal share.
double avance_en_hitos(std::int64_t valor, const std::vector<std::uint64_t>& hitos);

// Everything above from one connection.
Resultado<Estadisticas> calcular_estadisticas(Base& base);
// The reply: one object with the keys in the order of the record's fields; por_dia as [dia, palabras]
// pairs, por_programa as [programa, ruta, n] triples.
json_ordenado estadisticas_json(const Estadisticas& e);

// Command body: opens the history, computes and replies.
Resultado<json_ordenado> estadisticas();
