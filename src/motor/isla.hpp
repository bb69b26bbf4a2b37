#pragma once

#include "motor/atajo.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The floating window's states, as the engine tells the floating page (the `estado` of the state
// event), and the states that fall due later.

enum class EstadoIsla { Reposo, Escuchando, Pensando, Listo, Saludando, Guardando, Tope };

struct NombreEstadoIsla {
    EstadoIsla estado;
    const char* nombre;  // the wire name the page knows
};

// Every state with its wire name, in the order of the enum.
std::span<const NombreEstadoIsla> estados_isla();
const char* nombre_estado_isla(EstadoIsla estado);

// The state event's payload: {"estado": wire name, "modo": the mode's text, or "" without one}.
std::string carga_estado_isla(EstadoIsla estado, std::optional<ModoDictado> modo);

// A state that falls due later.
struct EstadoPendiente {
    EstadoIsla estado = EstadoIsla::Reposo;
    std::uint64_t vence = 0;
    bool operator==(const EstadoPendiente&) const = default;
};

// The states waiting to be shown, in the order they were set; only the first one is looked at, so a
// later one never goes before it. Engine thread.
class PendientesIsla {
public:
    void programar(EstadoIsla estado, std::uint64_t vence) { lista_.push_back({estado, vence}); }
    void vaciar() { lista_.clear(); }
    bool vacia() const { return lista_.empty(); }
    // When the first one falls due.
    std::optional<std::uint64_t> proximo() const;
    // Takes the first one when it is due at `ahora`.
    std::optional<EstadoIsla> tomar_vencido(std::uint64_t ahora);

private:
    std::vector<EstadoPendiente> lista_;
};
