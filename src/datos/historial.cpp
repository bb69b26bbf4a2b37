#include "datos/historial.hpp"

#include "comun/unicode.hpp"
#include "datos/detalle/sentencia.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view INSERTAR =
    "INSERT INTO dictados (texto, palabras, cuando, programa, titulo, ruta)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

constexpr std::string_view ULTIMOS =
    "SELECT id, texto, palabras, cuando, programa, titulo, ruta\n"
    "             FROM dictados ORDER BY id DESC LIMIT ?1";

constexpr std::string_view POR_DIA =
    "SELECT date(cuando, 'unixepoch', 'localtime') AS dia, SUM(palabras)\n"
    "             FROM dictados\n"
    "             WHERE cuando >= strftime('%s','now') - ?1 * 86400\n"
    "             GROUP BY dia ORDER BY dia";

constexpr std::string_view FRECUENTES =
    "SELECT programa, (SELECT ruta FROM dictados d2\n"
    "                               WHERE d2.programa = d.programa AND d2.ruta <> ''\n"
    "                               ORDER BY d2.id DESC LIMIT 1), COUNT(*) AS n\n"
    "             FROM dictados d\n"
    "             WHERE programa <> '' GROUP BY programa ORDER BY n DESC LIMIT ?1";
static_assert(FRECUENTES.size() == 307);

Resultado<std::int64_t> un_entero(Base& base, std::string_view sql) {
    auto s = Sentencia::preparar(base.nativa(), sql);
    if (!s) return s.fallo();
    return leer_una_fila<std::int64_t>(*s, [](const Sentencia& fila) { return fila.entero(0); });
}

Resultado<std::string> un_texto(Base& base, std::string_view sql) {
    auto s = Sentencia::preparar(base.nativa(), sql);
    if (!s) return s.fallo();
    return leer_una_fila<std::string>(*s, [](const Sentencia& fila) { return fila.texto(0); });
}

// Reads a date field; anything that is not all digits counts as `alternativa`.
template <typename T>
T campo(std::string_view fecha, std::size_t desde, std::size_t largo, T alternativa) {
    if (fecha.size() < desde + largo) return alternativa;
    const std::string_view parte = fecha.substr(desde, largo);
    T valor{};
    auto [fin, error] = std::from_chars(parte.data(), parte.data() + parte.size(), valor);
    if (error != std::errc() || fin != parte.data() + parte.size()) return alternativa;
    return valor;
}

Resultado<Dictado> leer_dictado(const Sentencia& s) {
    Dictado d;
    for (auto [columna, destino] : {std::pair{0, &d.id}, std::pair{2, &d.palabras}, std::pair{3, &d.cuando}}) {
        auto valor = s.entero(columna);
        if (!valor) return valor.fallo();
        *destino = *valor;
    }
    for (auto [columna, destino] :
         {std::pair{1, &d.texto}, std::pair{4, &d.programa}, std::pair{5, &d.titulo}, std::pair{6, &d.ruta}}) {
        auto valor = s.texto(columna);
        if (!valor) return valor.fallo();
        *destino = std::move(*valor);
    }
    return d;
}

bool bisiesto(std::int64_t anio) { return (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0; }

unsigned dias_del_mes(std::int64_t anio, unsigned mes) {
    switch (mes) {
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        case 2: return bisiesto(anio) ? 29 : 28;
        default: return 31;
    }
}

}  // namespace

Hecho guardar_dictado(Base& base, std::string_view texto, std::int64_t palabras, std::string_view programa,
                      std::string_view titulo, std::string_view ruta) {
    auto s = Sentencia::preparar(base.nativa(), INSERTAR);
    if (!s) return s.fallo();
    for (auto r :
         {s->ligar(1, texto), s->ligar(2, palabras), s->ligar(3, segundos_unix(std::chrono::system_clock::now())),
          s->ligar(4, programa), s->ligar(5, titulo), s->ligar(6, ruta)})
        if (!r) return r;
    return s->ejecutar();
}

Resultado<std::vector<Dictado>> ultimos_dictados(Base& base, std::int64_t limite) {
    auto s = Sentencia::preparar(base.nativa(), ULTIMOS);
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, limite); !r) return r.fallo();
    return leer_filas<Dictado>(*s, leer_dictado);
}

Resultado<std::vector<PalabrasDelDia>> palabras_por_dia(Base& base, std::int64_t dias) {
    auto s = Sentencia::preparar(base.nativa(), POR_DIA);
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, dias); !r) return r.fallo();
    return leer_filas<PalabrasDelDia>(*s, [](const Sentencia& fila) -> Resultado<PalabrasDelDia> {
        auto dia = fila.texto(0);
        if (!dia) return dia.fallo();
        auto palabras = fila.entero(1);
        if (!palabras) return palabras.fallo();
        return PalabrasDelDia{std::move(*dia), *palabras};
    });
}

Resultado<std::int64_t> palabras_totales(Base& base) {
    return un_entero(base, "SELECT COALESCE(SUM(palabras), 0) FROM dictados");
}

Resultado<std::int64_t> contar_dictados(Base& base) { return un_entero(base, "SELECT COUNT(*) FROM dictados"); }

Resultado<std::vector<ProgramaFrecuente>> programas_frecuentes(Base& base, std::int64_t limite) {
    auto s = Sentencia::preparar(base.nativa(), FRECUENTES);
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, limite); !r) return r.fallo();
    return leer_filas<ProgramaFrecuente>(*s, [](const Sentencia& fila) -> Resultado<ProgramaFrecuente> {
        auto programa = fila.texto(0);
        if (!programa) return programa.fallo();
        Resultado<std::string> ruta = fila.es_nulo(1) ? Resultado<std::string>(std::string()) : fila.texto(1);
        if (!ruta) return ruta.fallo();
        auto n = fila.entero(2);
        if (!n) return n.fallo();
        return ProgramaFrecuente{std::move(*programa), std::move(*ruta), *n};
    });
}

Resultado<std::string> fecha_hoy(Base& base) { return un_texto(base, "SELECT date('now','localtime')"); }
Resultado<std::string> fecha_ayer(Base& base) { return un_texto(base, "SELECT date('now','localtime','-1 day')"); }

std::string dia_anterior(std::string_view fecha) {
    std::int64_t anio = campo<std::int64_t>(fecha, 0, 4, 0);
    unsigned mes = campo<unsigned>(fecha, 5, 2, 1);
    unsigned dia = campo<unsigned>(fecha, 8, 2, 1);
    if (dia > 1) {
        --dia;
    } else if (mes == 1) {
        --anio, mes = 12, dia = 31;
    } else {
        --mes;
        dia = dias_del_mes(anio, mes);
    }
    return fmt::format("{:04}-{:02}-{:02}", anio, mes, dia);
}

json_ordenado entrada_historial(const Dictado& d) {
    json_ordenado j = json_ordenado::object();
    j["id"] = d.id;
    j["texto"] = d.texto;
    j["palabras"] = d.palabras;
    j["cuando"] = d.cuando;
    j["programa"] = d.programa;
    j["titulo"] = d.titulo;
    return j;
}

Resultado<json_ordenado> historial_buscar(std::string_view texto, std::int64_t limite) {
    auto base = abrir_historial();
    if (!base) return base.fallo();
    auto filas = ultimos_dictados(*base, std::clamp<std::int64_t>(limite, 1, 2000));
    if (!filas) return filas.fallo();
    const std::string consulta = a_minusculas(recortar_espacios(texto));
    json_ordenado lista = json_ordenado::array();
    for (const auto& fila : *filas) {
        if (consulta.empty() || a_minusculas(fila.texto).find(consulta) != std::string::npos)
            lista.push_back(entrada_historial(fila));
    }
    return lista;
}
