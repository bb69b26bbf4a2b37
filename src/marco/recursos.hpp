#pragma once

#include "comun/resultado.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marco {

// One embedded file: its path (beginning with "/") and its bytes compressed with Brotli.
struct EntradaRecurso {
    std::string_view ruta;
    std::span<const std::uint8_t> comprimido;
};

// A file served to a page: the decompressed bytes and the content type of its extension.
struct Recurso {
    std::string ruta;
    std::string bytes;
    std::string tipo;
};

// The pages, scripts and fonts built into the program, keyed by path. Read-only, any thread.
class TablaRecursos {
public:
    explicit TablaRecursos(std::span<const EntradaRecurso> entradas);

    std::size_t tamano() const { return entradas_.size(); }
    std::vector<std::string> rutas() const;
    bool contiene(std::string_view ruta) const;

    // The file for a request path. A path that is not in the table is tried with ".html" appended,
    // then with "/index.html" appended, and is finally answered with "/index.html". Nothing when
    // even that is missing or cannot be decompressed.
    std::optional<Recurso> servir(std::string_view ruta) const;

private:
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> entradas_;
};

// Content type by the file's extension (HTML, script, font...; unknown: octet stream).
std::string tipo_mime(std::string_view ruta);

Resultado<std::string> descomprimir_brotli(std::span<const std::uint8_t> comprimido);

}  // namespace marco
