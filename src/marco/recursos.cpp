#include "marco/recursos.hpp"

#include <brotli/decode.h>

namespace marco {

TablaRecursos::TablaRecursos(std::span<const EntradaRecurso> entradas) {
    for (const auto& e : entradas) entradas_.emplace(std::string(e.ruta), e.comprimido);
}

std::vector<std::string> TablaRecursos::rutas() const {
    std::vector<std::string> r;
    for (const auto& [ruta, _] : entradas_) r.push_back(ruta);
    return r;
}

bool TablaRecursos::contiene(std::string_view ruta) const { return entradas_.find(ruta) != entradas_.end(); }

std::optional<Recurso> TablaRecursos::servir(std::string_view ruta) const {
    const std::string pedida(ruta);
    for (const std::string& candidata :
         {pedida, pedida + ".html", pedida + "/index.html", std::string("/index.html")}) {
        auto it = entradas_.find(candidata);
        if (it == entradas_.end()) continue;
        auto bytes = descomprimir_brotli(it->second);
        if (!bytes) return std::nullopt;
        return Recurso{candidata, std::move(bytes.valor()), tipo_mime(candidata)};
    }
    return std::nullopt;
}

std::string tipo_mime(std::string_view ruta) {
    static const struct {
        std::string_view sufijo;
        std::string_view tipo;
    } tabla[] = {
        // clang-format off
        {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},          {".svg", "image/svg+xml"},
        {".png", "image/png"},                  {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},                   {".woff2", "font/woff2"},
        {".woff", "font/woff"},                 {".txt", "text/plain; charset=utf-8"},
        // clang-format on
    };
    for (const auto& e : tabla)
        if (ruta.size() >= e.sufijo.size() && ruta.substr(ruta.size() - e.sufijo.size()) == e.sufijo)
            return std::string(e.tipo);
    return "application/octet-stream";
}

Resultado<std::string> descomprimir_brotli(std::span<const std::uint8_t> comprimido) {
    BrotliDecoderState* estado = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!estado) return fallo("no se pudo descomprimir el recurso");
    std::string salida;
    const std::uint8_t* siguiente_entrada = comprimido.data();
    std::size_t disponible_entrada = comprimido.size();
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::uint8_t bloque[65536];
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t* siguiente_salida = bloque;
        std::size_t disponible_salida = sizeof bloque;
        r = BrotliDecoderDecompressStream(estado, &disponible_entrada, &siguiente_entrada, &disponible_salida,
                                          &siguiente_salida, nullptr);
        salida.append(reinterpret_cast<const char*>(bloque), sizeof bloque - disponible_salida);
    }
    BrotliDecoderDestroyInstance(estado);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return fallo("recurso comprimido dañado");
    return salida;
}

}  // namespace marco
