#pragma once

#include "comun/resultado.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>

struct sqlite3;

// The history database historial.sqlite: the table `dictados` (datos/historial.hpp, one row per
// transcribed dictation) and the personal dictionary (datos/diccionario.hpp). A connection belongs to the
// activity that opened it: use it from one thread at a time (SQLite's multi-thread mode) and never share
// it. Several connections may be open at once; SQLite's file locks order them, waiting up to 5000 ms.
// Statements and their rows: datos/detalle/sentencia.hpp.

// An open connection; closed by its destructor. Move-only.
class Base {
public:
    Base() = default;
    explicit Base(sqlite3* nativa) : nativa_(nativa) {}
    Base(Base&& otra) noexcept : nativa_(otra.nativa_) { otra.nativa_ = nullptr; }
    Base& operator=(Base&& otra) noexcept;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    ~Base();

    sqlite3* nativa() const { return nativa_; }

private:
    sqlite3* nativa_ = nullptr;
};

// Creates the folder (ignoring a failure), opens read-write/create with URI names in multi-thread mode,
// sets the 5000 ms busy time-out and creates or migrates both tables.
Resultado<Base> abrir_base(const std::filesystem::path& ruta);
// abrir_base on historial.sqlite of the per-user folder; "no se encontró la carpeta de configuración"
// without one.
Resultado<Base> abrir_historial();
Hecho crear_tabla_dictados(Base& base);
Hecho crear_tabla_diccionario(Base& base);

// Whole seconds since the Unix epoch; 0 for an instant before it.
std::int64_t segundos_unix(std::chrono::system_clock::time_point instante);
