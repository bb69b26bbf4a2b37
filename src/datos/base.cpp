#include "datos/base.hpp"

#include "comun/informe.hpp"
#include "datos/carpeta.hpp"
#include "datos/detalle/sentencia.hpp"
#include "plataforma/archivos.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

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

constexpr std::string_view ESQUEMA_DICCIONARIO =
    "CREATE TABLE IF NOT EXISTS diccionario (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            palabra TEXT NOT NULL UNIQUE COLLATE NOCASE,\n"
    "            cuando INTEGER NOT NULL\n"
    "        );";
static_assert(ESQUEMA_DICCIONARIO.size() == 194);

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
// most of those it cannot use when it opens the database). The files beside go first: once the database has left its
// name, an opener may already be making the new one there, with a journal of its own that must stay.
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
        auto ignorado = ejecutar_lote(
            base.nativa(), fmt::format("ALTER TABLE dictados ADD COLUMN {} TEXT NOT NULL DEFAULT ''", columna));
        (void)ignorado;
    }
    // Covering indexes for the statistics: the per-day sums and the total read (cuando, palabras) instead
    // of whole rows, and the top programs group in index order. Only speed depends on them, so a failure
    // is ignored like the migration's.
    auto ignorado = ejecutar_lote(base.nativa(), INDICES_ESTADISTICAS);
    (void)ignorado;
    return {};
}

Hecho crear_tabla_diccionario(Base& base) { return ejecutar_lote(base.nativa(), ESQUEMA_DICCIONARIO); }

std::int64_t segundos_unix(std::chrono::system_clock::time_point instante) {
    const auto s = std::chrono::floor<std::chrono::seconds>(instante.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::int64_t>(s);
}
