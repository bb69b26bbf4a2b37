#include "datos/historial.hpp"

#include "comun/informe.hpp"
#include "comun/unicode.hpp"
#include "datos/ajustes.hpp"
#include "datos/detalle/sentencia.hpp"
#include "datos/diccionario.hpp"
#include "plataforma/archivos.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view ESQUEMA_DICTADOS =
    "CREATE TABLE IF NOT EXISTS dictados (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            texto TEXT NOT NULL,\n"
    "            palabras INTEGER NOT NULL,\n"
    "            cuando INTEGER NOT NULL\n"
    "        );\n"
    "        CREATE INDEX IF NOT EXISTS idx_dictados_cuando ON dictados(cuando DESC);";
static_assert(ESQUEMA_DICTADOS.size() == 287);

constexpr std::string_view INDICES_ESTADISTICAS =
    "CREATE INDEX IF NOT EXISTS idx_dictados_cuando_palabras ON dictados(cuando, palabras);\n"
    "CREATE INDEX IF NOT EXISTS idx_dictados_programa ON dictados(programa);";

constexpr const char* COLUMNAS_NUEVAS[] = {"programa", "titulo", "ruta"};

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
    auto fila = s->paso();
    if (!fila) return fila.fallo();
    if (!*fila) return fallo("la consulta no devolvió ninguna fila");
    return s->entero(0);
}

Resultado<std::string> un_texto(Base& base, std::string_view sql) {
    auto s = Sentencia::preparar(base.nativa(), sql);
    if (!s) return s.fallo();
    auto fila = s->paso();
    if (!fila) return fila.fallo();
    if (!*fila) return fallo("la consulta no devolvió ninguna fila");
    return s->texto(0);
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
    for (auto [columna, destino] : {std::pair{1, &d.texto}, std::pair{4, &d.programa}, std::pair{5, &d.titulo},
                                    std::pair{6, &d.ruta}}) {
        auto valor = s.texto(columna);
        if (!valor) return valor.fallo();
        *destino = std::move(*valor);
    }
    return d;
}

bool bisiesto(std::int64_t anio) { return (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0; }

unsigned dias_del_mes(std::int64_t anio, unsigned mes) {
    switch (mes) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return bisiesto(anio) ? 29 : 28;
        default: return 31;
    }
}

}  // namespace

Base& Base::operator=(Base&& otra) noexcept {
    if (this != &otra) {
        sqlite3_close_v2(nativa_);
        nativa_ = otra.nativa_;
        otra.nativa_ = nullptr;
    }
    return *this;
}

Base::~Base() { sqlite3_close_v2(nativa_); }

namespace {

// One open as the steps say, with SQLite's primary result code of the failure (SQLITE_OK on success, -1
// for a failure that is not SQLite's).
struct Apertura {
    Resultado<Base> base;
    int codigo;
};

Apertura abrir_una_vez(const fs::path& ruta) {
    const std::u8string u8 = ruta.u8string();
    const std::string nombre(u8.begin(), u8.end());
    if (nombre.empty() || nombre.find('\0') != std::string::npos)
        return {fallo("la ruta de la base de datos no es válida"), -1};
    sqlite3* nativa = nullptr;
    const int rc = sqlite3_open_v2(nombre.c_str(), &nativa,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    Base base(nativa);
    if (rc != SQLITE_OK) return {fallo(nativa ? sqlite3_errmsg(nativa) : sqlite3_errstr(rc)), rc & 0xff};
    sqlite3_busy_timeout(nativa, 5000);
    for (auto crear : {&crear_tabla_dictados, &crear_tabla_diccionario}) {
        // The schema statements are the first to read the file: a damaged one fails here.
        if (auto r = crear(base); !r) return {r.fallo(), sqlite3_errcode(nativa) & 0xff};
    }
    return {std::move(base), SQLITE_OK};
}

// Not a database at all, or one whose own structure is broken: nothing will ever open it again. A busy
// or locked file is only in use, and is left alone.
std::string nombre_de(const fs::path& ruta) {
    const std::u8string u8 = ruta.filename().u8string();
    return std::string(u8.begin(), u8.end());
}

bool danada(int codigo) { return codigo == SQLITE_NOTADB || codigo == SQLITE_CORRUPT; }

// Engine, page commands and tray may all find the damaged file at once: one of them moves it aside,
// the others then open the new file.
std::mutex& candado_apartar() {
    static std::mutex& candado = *new std::mutex;
    return candado;
}

// The database and the files SQLite keeps beside it, under the damaged name (SQLite itself removes
// most of those it cannot use when it opens the database). The files beside go first: once the database has left its name, an opener may already be making the new one there, with a
// journal of its own that must stay.
Hecho apartar_base(const fs::path& ruta, const fs::path& destino) {
    std::vector<std::pair<fs::path, fs::path>> movidos;
    for (const char* sufijo : {"-journal", "-wal", "-shm"}) {
        fs::path junto = ruta, nuevo = destino;
        junto += sufijo;
        nuevo += sufijo;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(junto, ec)) && apartar_archivo(junto, nuevo))
            movidos.emplace_back(junto, nuevo);
    }
    auto r = apartar_archivo(ruta, destino);
    if (!r) {
        // The database stays where it was: its files go back beside it.
        for (const auto& [junto, nuevo] : movidos) (void)apartar_archivo(nuevo, junto);
    }
    return r;
}

}  // namespace

Resultado<Base> abrir_base(const fs::path& ruta) {
    preparar_carpeta_de(ruta);
    Apertura primera = abrir_una_vez(ruta);
    if (primera.base || !danada(primera.codigo)) return std::move(primera.base);
    std::lock_guard candado(candado_apartar());
    // Another opener may have moved it aside and made the new one while this one waited.
    Apertura otra = abrir_una_vez(ruta);
    if (otra.base || !danada(otra.codigo)) return std::move(otra.base);
    const fs::path destino = ruta_danada(ruta);
    if (auto apartada = apartar_base(ruta, destino); !apartada) {
        informar(fmt::format("[historial] la base {} está dañada ({}) y no se pudo apartar: {}", nombre_de(ruta),
                             otra.base.error(), apartada.error()));
        return std::move(otra.base);
    }
    informar(fmt::format("[historial] la base {} estaba dañada ({}): se guardó aparte como {} y se empieza una nueva",
                         nombre_de(ruta), otra.base.error(), nombre_de(destino)));
    return std::move(abrir_una_vez(ruta).base);
}

Resultado<Base> abrir_historial() {
    auto ruta = ruta_historial();
    if (!ruta) return fallo("no se encontró la carpeta de configuración");
    return abrir_base(*ruta);
}

Hecho crear_tabla_dictados(Base& base) {
    if (auto r = ejecutar_lote(base.nativa(), ESQUEMA_DICTADOS); !r) return r;
    // One statement each: on a migrated database every one fails with "duplicate column name", and in a
    // single batch the first failure would skip the rest.
    for (const char* columna : COLUMNAS_NUEVAS) {
        auto ignorado = ejecutar_lote(base.nativa(), fmt::format("ALTER TABLE dictados ADD COLUMN {} TEXT NOT NULL DEFAULT ''", columna));
        (void)ignorado;
    }
    // Covering indexes for the statistics: the per-day sums and the total read (cuando, palabras) instead
    // of whole rows, and the top programs group in index order. Only speed depends on them, so a failure
    // is ignored like the migration's.
    auto ignorado = ejecutar_lote(base.nativa(), INDICES_ESTADISTICAS);
    (void)ignorado;
    return {};
}

std::int64_t segundos_unix(std::chrono::system_clock::time_point instante) {
    const auto s = std::chrono::floor<std::chrono::seconds>(instante.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

Hecho guardar_dictado(Base& base, std::string_view texto, std::int64_t palabras, std::string_view programa,
                      std::string_view titulo, std::string_view ruta) {
    auto s = Sentencia::preparar(base.nativa(), INSERTAR);
    if (!s) return s.fallo();
    for (auto r : {s->ligar(1, texto), s->ligar(2, palabras), s->ligar(3, segundos_unix(std::chrono::system_clock::now())),
                   s->ligar(4, programa), s->ligar(5, titulo), s->ligar(6, ruta)})
        if (!r) return r;
    return s->ejecutar();
}

Resultado<std::vector<Dictado>> ultimos_dictados(Base& base, std::int64_t limite) {
    auto s = Sentencia::preparar(base.nativa(), ULTIMOS);
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, limite); !r) return r.fallo();
    std::vector<Dictado> filas;
    for (;;) {
        auto fila = s->paso();
        if (!fila) return fila.fallo();
        if (!*fila) break;
        auto dictado = leer_dictado(*s);
        if (!dictado) return dictado.fallo();
        filas.push_back(std::move(*dictado));
    }
    return filas;
}

Resultado<std::vector<PalabrasDelDia>> palabras_por_dia(Base& base, std::int64_t dias) {
    auto s = Sentencia::preparar(base.nativa(), POR_DIA);
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, dias); !r) return r.fallo();
    std::vector<PalabrasDelDia> filas;
    for (;;) {
        auto fila = s->paso();
        if (!fila) return fila.fallo();
        if (!*fila) break;
        auto dia = s->texto(0);
        if (!dia) return dia.fallo();
        auto palabras = s->entero(1);
        if (!palabras) return palabras.fallo();
        filas.push_back({std::move(*dia), *palabras});
    }
    return filas;
}

Resultado<std::int64_t> palabras_totales(Base& base) {
    return un_entero(base, "SELECT COALESCE(SUM(palabras), 0) FROM dictados");
}

Resultado<std::int64_t> contar_dictados(Base& base) { return un_entero(base, "SELECT COUNT(*) FROM dictados"); }

Resultado<std::vector<ProgramaFrecuente>> programas_frecuentes(Base& base, std::int64_t limite) {
    auto s = Sentencia::preparar(base.nativa(), FRECUENTES);
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, limite); !r) return r.fallo();
    std::vector<ProgramaFrecuente> filas;
    for (;;) {
        auto fila = s->paso();
        if (!fila) return fila.fallo();
        if (!*fila) break;
        auto programa = s->texto(0);
        if (!programa) return programa.fallo();
        Resultado<std::string> ruta = s->es_nulo(1) ? Resultado<std::string>(std::string()) : s->texto(1);
        if (!ruta) return ruta.fallo();
        auto n = s->entero(2);
        if (!n) return n.fallo();
        filas.push_back({std::move(*programa), std::move(*ruta), *n});
    }
    return filas;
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
