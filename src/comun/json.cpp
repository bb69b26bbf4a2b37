#include "comun/json.hpp"

#include "comun/texto.hpp"

#include <limits>

namespace {

// Thrown from the parser callback to stop at the depth limit; caught right below, never escapes.
struct DemasiadaProfundidad {};

template <typename J>
Resultado<J> leer(std::string_view texto, int profundidad_maxima) {
    try {
        typename J::parser_callback_t vigilar = [profundidad_maxima](int profundidad, typename J::parse_event_t, J&) {
            if (profundidad >= profundidad_maxima) throw DemasiadaProfundidad{};
            return true;
        };
        return J::parse(texto.begin(), texto.end(), vigilar);
    } catch (const DemasiadaProfundidad&) {
        return fallo("el JSON tiene demasiados niveles de anidamiento");
    } catch (const std::exception& e) {
        // The parser quotes the token it stopped at, which can be the whole of a long text.
        return fallo(extracto(e.what()));
    }
}

template <typename J>
std::string volcar(const J& valor) {
    try {
        return valor.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    } catch (const std::exception&) {
        // Only an allocation failure can get here.
        return "null";
    }
}

template <typename J>
std::optional<std::int64_t> entero(const J& valor) {
    if (valor.is_number_integer() && !valor.is_number_unsigned()) return valor.template get<std::int64_t>();
    if (valor.is_number_unsigned()) {
        auto u = valor.template get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

}  // namespace

Resultado<json> leer_json(std::string_view texto, int profundidad_maxima) {
    return leer<json>(texto, profundidad_maxima);
}

Resultado<json_ordenado> leer_json_ordenado(std::string_view texto, int profundidad_maxima) {
    return leer<json_ordenado>(texto, profundidad_maxima);
}

std::string volcar_json(const json& valor) { return volcar(valor); }
std::string volcar_json(const json_ordenado& valor) { return volcar(valor); }

std::optional<std::int64_t> entero_json(const json& valor) { return entero(valor); }
std::optional<std::int64_t> entero_json(const json_ordenado& valor) { return entero(valor); }
