#pragma once

#include "comun/resultado.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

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
