#include "datos/base_prueba.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<std::int64_t> ahora_fijo{0};
constexpr sqlite3_int64 EPOCA_EN_DIA_JULIANO_MS = 210866760000000LL;

int tiempo_int64(sqlite3_vfs*, sqlite3_int64* salida) {
    *salida = ahora_fijo.load() * 1000 + EPOCA_EN_DIA_JULIANO_MS;
    return SQLITE_OK;
}

int tiempo_doble(sqlite3_vfs* vfs, double* salida) {
    sqlite3_int64 ms;
    tiempo_int64(vfs, &ms);
    *salida = static_cast<double>(ms) / 86400000.0;
    return SQLITE_OK;
}

void instalar() {
    static bool hecho = [] {
        static sqlite3_vfs reloj = *sqlite3_vfs_find(nullptr);
        reloj.zName = "reloj_de_prueba";
        if (reloj.iVersion < 2) reloj.iVersion = 2;
        reloj.xCurrentTime = tiempo_doble;
        reloj.xCurrentTimeInt64 = tiempo_int64;
        return sqlite3_vfs_register(&reloj, 1) == SQLITE_OK;
    }();
    ASSERT_TRUE(hecho);
}

}  // namespace

void fijar_ahora_sqlite(std::int64_t unix_segundos) {
    instalar();
    ahora_fijo.store(unix_segundos);
}

std::int64_t utc(int anio, int mes, int dia, int hora, int minuto, int segundo) {
    // Days from civil (proleptic Gregorian), after H. Hinnant's algorithm.
    const int y = anio - (mes <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * static_cast<unsigned>(mes + (mes > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(dia) -
                         1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t dias = static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return dias * 86400 + hora * 3600 + minuto * 60 + segundo;
}

void insertar_dictado(Base& base, const std::string& texto, std::int64_t palabras, std::int64_t cuando,
                      const std::string& programa, const std::string& ruta) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(base.nativa(),
                                 "INSERT INTO dictados (texto, palabras, cuando, programa, titulo, ruta) "
                                 "VALUES (?1, ?2, ?3, ?4, 'título', ?5)",
                                 -1, &s, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(s, 1, texto.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, palabras);
    sqlite3_bind_int64(s, 3, cuando);
    sqlite3_bind_text(s, 4, programa.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 5, ruta.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
}
