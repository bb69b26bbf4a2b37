#include "datos/estadisticas.hpp"

#include "datos/diccionario.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

std::int64_t calcular_racha(const std::vector<std::string>& dias, const std::string& hoy, const std::string& ayer) {
    const std::unordered_set<std::string> conjunto(dias.begin(), dias.end());
    std::string actual;
    if (conjunto.count(hoy)) actual = hoy;
    else if (conjunto.count(ayer)) actual = ayer;
    else return 0;
    std::int64_t n = 0;
    while (conjunto.count(actual)) {
        ++n;
        actual = dia_anterior(actual);
    }
    return n;
}

std::int64_t calcular_mejor_racha(const std::vector<std::string>& dias) {
    // Over an ascending list without repeats, the streak that ends at dias[j] is the run of consecutive
    // dates ending there, so one pass gives the longest run.
    std::int64_t mejor = 0, corriente = 0;
    for (std::size_t j = 0; j < dias.size(); ++j) {
        corriente = (j > 0 && dias[j - 1] == dia_anterior(dias[j])) ? corriente + 1 : 1;
        mejor = std::max(mejor, corriente);
    }
    return mejor;
}

std::vector<std::uint64_t> hitos_para(std::int64_t total) {
    std::size_t inicio = 0;
    if (total >= 100000) inicio = 5;
    else if (total >= 50000) inicio = 4;
    else if (total >= 25000) inicio = 3;
    else if (total >= 10000) inicio = 2;
    else if (total >= 5000) inicio = 1;
    return {TABLA_HITOS.begin() + static_cast<std::ptrdiff_t>(inicio),
            TABLA_HITOS.begin() + static_cast<std::ptrdiff_t>(inicio + 6)};
}

double avance_en_hitos(std::int64_t v, const std::vector<std::uint64_t>& m) {
    const std::size_t k = m.size();
    if (k < 2) return 0;
    // Milestones compared as signed 64-bit values.
    auto hito = [&](std::size_t i) { return static_cast<std::int64_t>(m[i]); };
    const double tramos = static_cast<double>(k - 1);
    if (v >= hito(k - 1)) return 1;
    if (v < hito(0)) {
        const double parte = static_cast<double>(v) / static_cast<double>(std::max<std::int64_t>(hito(0), 1));
        return std::min(1.0, std::max(0.0, parte)) / tramos;
    }
    std::size_t i = 0;
    while (!(v < hito(i + 1))) ++i;
    const double dentro = static_cast<double>(v - hito(i)) /
                          static_cast<double>(std::max<std::int64_t>(hito(i + 1) - hito(i), 1));
    return (dentro + static_cast<double>(i)) / tramos;
}

Resultado<Estadisticas> calcular_estadisticas(Base& base) {
    Estadisticas e;
    auto por_dia = palabras_por_dia(base, DIAS_ESTADISTICAS);
    if (!por_dia) return por_dia.fallo();
    e.por_dia = std::move(*por_dia);
    std::vector<std::string> dias;
    dias.reserve(e.por_dia.size());
    for (const auto& d : e.por_dia) dias.push_back(d.dia);
    auto hoy = fecha_hoy(base);
    if (!hoy) return hoy.fallo();
    auto ayer = fecha_ayer(base);
    if (!ayer) return ayer.fallo();
    auto de_hoy = std::find_if(e.por_dia.begin(), e.por_dia.end(),
                               [&](const PalabrasDelDia& d) { return d.dia == *hoy; });
    e.palabras_hoy = de_hoy == e.por_dia.end() ? 0 : de_hoy->palabras;
    auto dictados = contar_dictados(base);
    if (!dictados) return dictados.fallo();
    e.dictados_total = *dictados;
    auto total = palabras_totales(base);
    if (!total) return total.fallo();
    e.palabras_total = *total;
    e.racha = calcular_racha(dias, *hoy, *ayer);
    e.mejor_racha = calcular_mejor_racha(dias);
    auto palabras = listar_palabras(base);
    if (!palabras) return palabras.fallo();
    e.palabras_diccionario = static_cast<std::int64_t>(palabras->size());
    e.hitos_siempre = hitos_para(e.palabras_total);
    e.avance_siempre = avance_en_hitos(e.palabras_total, e.hitos_siempre);
    auto programas = programas_frecuentes(base, 5);
    if (!programas) return programas.fallo();
    e.por_programa = std::move(*programas);
    return e;
}

json_ordenado estadisticas_json(const Estadisticas& e) {
    json_ordenado j = json_ordenado::object();
    j["palabras_hoy"] = e.palabras_hoy;
    j["palabras_total"] = e.palabras_total;
    j["dictados_total"] = e.dictados_total;
    j["racha"] = e.racha;
    j["mejor_racha"] = e.mejor_racha;
    j["palabras_diccionario"] = e.palabras_diccionario;
    json_ordenado por_dia = json_ordenado::array();
    for (const auto& d : e.por_dia) por_dia.push_back(json_ordenado::array({d.dia, d.palabras}));
    j["por_dia"] = std::move(por_dia);
    json_ordenado por_programa = json_ordenado::array();
    for (const auto& p : e.por_programa) por_programa.push_back(json_ordenado::array({p.programa, p.ruta, p.n}));
    j["por_programa"] = std::move(por_programa);
    j["hitos_siempre"] = e.hitos_siempre;
    j["avance_siempre"] = std::isfinite(e.avance_siempre) ? json_ordenado(e.avance_siempre) : json_ordenado(nullptr);
    return j;
}

Resultado<json_ordenado> estadisticas() {
    auto base = abrir_historial();
    if (!base) return base.fallo();
    auto e = calcular_estadisticas(*base);
    if (!e) return e.fallo();
    return estadisticas_json(*e);
}
