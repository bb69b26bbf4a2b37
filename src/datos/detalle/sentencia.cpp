#include "datos/detalle/sentencia.hpp"

#include <fmt/format.h>

Resultado<Sentencia> Sentencia::preparar(sqlite3* base, std::string_view sql) {
    sqlite3_stmt* sentencia = nullptr;
    const int rc = sqlite3_prepare_v2(base, sql.data(), static_cast<int>(sql.size()), &sentencia, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(sentencia);
        return fallo(sqlite3_errmsg(base));
    }
    return Sentencia(base, sentencia);
}

Fallo Sentencia::error() const { return fallo(sqlite3_errmsg(base_)); }

Hecho Sentencia::ligar(int indice, std::string_view texto) {
    if (sqlite3_bind_text64(sentencia_, indice, texto.data(), texto.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        return error();
    return {};
}

Hecho Sentencia::ligar(int indice, std::int64_t valor) {
    if (sqlite3_bind_int64(sentencia_, indice, valor) != SQLITE_OK) return error();
    return {};
}

Resultado<bool> Sentencia::paso() {
    const int rc = sqlite3_step(sentencia_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return error();
}

Hecho Sentencia::ejecutar() {
    for (;;) {
        auto fila = paso();
        if (!fila) return fila.fallo();
        if (!*fila) return {};
    }
}

Resultado<std::int64_t> Sentencia::entero(int columna) const {
    if (sqlite3_column_type(sentencia_, columna) != SQLITE_INTEGER)
        return fallo(fmt::format("valor inesperado en la columna {} de la base de datos", columna));
    return static_cast<std::int64_t>(sqlite3_column_int64(sentencia_, columna));
}

Resultado<std::string> Sentencia::texto(int columna) const {
    if (sqlite3_column_type(sentencia_, columna) != SQLITE_TEXT)
        return fallo(fmt::format("valor inesperado en la columna {} de la base de datos", columna));
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(sentencia_, columna));
    const int largo = sqlite3_column_bytes(sentencia_, columna);
    if (bytes == nullptr) return std::string();
    return std::string(bytes, static_cast<std::size_t>(largo));
}

Hecho ejecutar_lote(sqlite3* base, std::string_view sql) {
    char* error = nullptr;
    const std::string texto(sql);
    if (sqlite3_exec(base, texto.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string mensaje = error ? error : sqlite3_errmsg(base);
        sqlite3_free(error);
        return fallo(mensaje);
    }
    return {};
}
