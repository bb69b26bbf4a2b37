#pragma once

#include "comun/informe.hpp"
#include "comun/resultado.hpp"

#include <string>
#include <string_view>
#include <thread>
#include <utility>

inline constexpr const char* SIN_HILO = "failed to spawn thread";

// Runs `tarea` on a thread of its own that nobody joins. An exception that leaves `tarea` ends only that
// thread and is reported with `lugar` (see informar_excepcion). Fails with SIN_HILO when the system gives
// no thread. `tarea` may be move-only; it is called once.
template <typename Tarea>
[[nodiscard]] Hecho lanzar_hilo(std::string_view lugar, Tarea&& tarea) {
    try {
        std::thread([lugar = std::string(lugar), tarea = std::forward<Tarea>(tarea)]() mutable {
            try {
                tarea();
            } catch (...) {
                informar_excepcion(lugar);
            }
        }).detach();
    } catch (...) {
        return fallo(SIN_HILO);
    }
    return {};
}
