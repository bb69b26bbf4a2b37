#include "datos/diccionario.hpp"

#include "comun/texto.hpp"
#include "comun/unicode.hpp"
#include "datos/detalle/sentencia.hpp"

#include <sqlite3.h>

#include <chrono>

namespace {

// Removes non-alphanumeric characters from both ends.
std::string_view sin_signos_en_los_bordes(std::string_view texto) {
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t pos = inicio;
        if (es_alfanumerico(leer_escalar(texto, pos))) break;
        inicio = pos;
    }
    std::size_t fin = inicio;
    for (std::size_t pos = inicio; pos < texto.size();)
        if (es_alfanumerico(leer_escalar(texto, pos))) fin = pos;
    return texto.substr(inicio, fin - inicio);
}

bool tiene_letra(std::string_view texto) {
    for (std::size_t pos = 0; pos < texto.size();)
        if (es_alfabetico(leer_escalar(texto, pos))) return true;
    return false;
}

}  // namespace

std::optional<std::string> normalizar_palabra(std::string_view texto) {
    const std::string_view palabra = sin_signos_en_los_bordes(recortar_espacios(texto));
    if (palabra.empty()) return std::nullopt;
    if (contar_escalares(palabra) > LARGO_MAXIMO_PALABRA) return std::nullopt;
    if (contar_palabras(palabra) > PALABRAS_MAXIMAS) return std::nullopt;
    if (!tiene_letra(palabra)) return std::nullopt;
    return std::string(palabra);
}

Resultado<bool> anadir_palabra(Base& base, std::string_view texto) {
    auto palabra = normalizar_palabra(texto);
    if (!palabra) return false;
    auto s = Sentencia::preparar(base.nativa(), "INSERT OR IGNORE INTO diccionario (palabra, cuando) VALUES (?1, ?2)");
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, *palabra); !r) return r.fallo();
    if (auto r = s->ligar(2, segundos_unix(std::chrono::system_clock::now())); !r) return r.fallo();
    if (auto r = s->ejecutar(); !r) return r.fallo();
    return sqlite3_changes(base.nativa()) > 0;
}

Resultado<std::vector<std::string>> listar_palabras(Base& base) {
    auto s = Sentencia::preparar(base.nativa(), "SELECT palabra FROM diccionario ORDER BY cuando DESC");
    if (!s) return s.fallo();
    return leer_filas<std::string>(*s, [](const Sentencia& fila) { return fila.texto(0); });
}

Hecho borrar_palabra(Base& base, std::string_view palabra) {
    auto s = Sentencia::preparar(base.nativa(), "DELETE FROM diccionario WHERE palabra = ?1 COLLATE NOCASE");
    if (!s) return s.fallo();
    if (auto r = s->ligar(1, palabra); !r) return r;
    return s->ejecutar();
}

Resultado<json_ordenado> diccionario_listar() {
    auto base = abrir_historial();
    if (!base) return base.fallo();
    auto palabras = listar_palabras(*base);
    if (!palabras) return palabras.fallo();
    return json_ordenado(*palabras);
}

Resultado<json_ordenado> diccionario_anadir(std::string_view palabra) {
    auto base = abrir_historial();
    if (!base) return base.fallo();
    auto anadida = anadir_palabra(*base, palabra);
    if (!anadida) return anadida.fallo();
    return json_ordenado(*anadida);
}

Resultado<json_ordenado> diccionario_borrar(std::string_view palabra) {
    auto base = abrir_historial();
    if (!base) return base.fallo();
    if (auto r = borrar_palabra(*base, palabra); !r) return r.fallo();
    return json_ordenado(nullptr);
}
