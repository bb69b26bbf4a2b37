#include "motor/isla.hpp"

#include "comun/json.hpp"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<NombreEstadoIsla, 7> ESTADOS = {{
    {EstadoIsla::Reposo, "reposo"},
    {EstadoIsla::Escuchando, "escuchando"},
    {EstadoIsla::Pensando, "pensando"},
    {EstadoIsla::Listo, "listo"},
    {EstadoIsla::Saludando, "saludando"},
    {EstadoIsla::Guardando, "guardando"},
    {EstadoIsla::Tope, "tope"},
}};

constexpr bool en_orden() {
    for (std::size_t i = 0; i < ESTADOS.size(); ++i)
        if (static_cast<std::size_t>(ESTADOS[i].estado) != i) return false;
    return static_cast<std::size_t>(EstadoIsla::Tope) + 1 == ESTADOS.size();
}
static_assert(en_orden(), "one row per state, in the order of the enum");

}  // namespace

std::span<const NombreEstadoIsla> estados_isla() { return ESTADOS; }

const char* nombre_estado_isla(EstadoIsla estado) { return ESTADOS[static_cast<std::size_t>(estado)].nombre; }

std::string carga_estado_isla(EstadoIsla estado, std::optional<ModoDictado> modo) {
    const json carga = {{"estado", nombre_estado_isla(estado)}, {"modo", modo ? texto_modo(*modo) : ""}};
    return volcar_json(carga);
}

std::optional<std::uint64_t> PendientesIsla::proximo() const {
    if (lista_.empty()) return std::nullopt;
    return lista_.front().vence;
}

std::optional<EstadoIsla> PendientesIsla::tomar_vencido(std::uint64_t ahora) {
    if (lista_.empty() || lista_.front().vence > ahora) return std::nullopt;
    const EstadoIsla estado = lista_.front().estado;
    lista_.erase(lista_.begin());
    return estado;
}
