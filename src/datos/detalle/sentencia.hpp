#pragma once

#include "comun/resultado.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One prepared statement, finalised by its destructor. Columns are read with their type checked: a NULL or
// a value of another type is a failure, never a silent conversion.
class Sentencia {
public:
    static Resultado<Sentencia> preparar(sqlite3* base, std::string_view sql);

    Sentencia(Sentencia&& otra) noexcept : base_(otra.base_), sentencia_(otra.sentencia_) { otra.sentencia_ = nullptr; }
    Sentencia& operator=(Sentencia&&) = delete;
    Sentencia(const Sentencia&) = delete;
    ~Sentencia() { sqlite3_finalize(sentencia_); }

    Hecho ligar(int indice, std::string_view texto);
    Hecho ligar(int indice, std::int64_t valor);

    // True with a row to read, false when the statement is done.
    Resultado<bool> paso();
    // Runs the statement to its end (for statements that return no rows).
    Hecho ejecutar();

    Resultado<std::int64_t> entero(int columna) const;
    Resultado<std::string> texto(int columna) const;
    bool es_nulo(int columna) const { return sqlite3_column_type(sentencia_, columna) == SQLITE_NULL; }

private:
    Sentencia(sqlite3* base, sqlite3_stmt* sentencia) : base_(base), sentencia_(sentencia) {}
    Fallo error() const;

    sqlite3* base_;
    sqlite3_stmt* sentencia_;
};

// Runs a batch of statements with no parameters (schema texts); the first failure stops it.
Hecho ejecutar_lote(sqlite3* base, std::string_view sql);

// Every row of the statement, each read by `leer(sentencia)` into a Resultado<T>; the first failure of a
// step or of a read stops it.
template <typename T, typename Leer>
Resultado<std::vector<T>> leer_filas(Sentencia& sentencia, Leer&& leer) {
    std::vector<T> filas;
    for (;;) {
        auto fila = sentencia.paso();
        if (!fila) return fila.fallo();
        if (!*fila) return filas;
        Resultado<T> valor = leer(std::as_const(sentencia));
        if (!valor) return valor.fallo();
        filas.push_back(std::move(*valor));
    }
}

// The first row of the statement read by `leer`; a statement without rows is a failure.
template <typename T, typename Leer>
Resultado<T> leer_una_fila(Sentencia& sentencia, Leer&& leer) {
    auto fila = sentencia.paso();
    if (!fila) return fila.fallo();
    if (!*fila) return fallo("la consulta no devolvió ninguna fila");
    return leer(std::as_const(sentencia));
}
