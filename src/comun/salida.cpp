#include "comun/salida.hpp"

#include "comun/informe.hpp"

#include <mutex>
#include <vector>

namespace {

struct Pendientes {
    std::mutex candado;
    std::vector<std::function<void()>> acciones;
    bool saliendo = false;
};

// Immortal: threads that are never joined may register while the process leaves.
Pendientes& pendientes() {
    static Pendientes& p = *new Pendientes;
    return p;
}

}  // namespace

bool deshacer_al_salir(std::function<void()> deshacer) {
    auto& p = pendientes();
    std::lock_guard candado(p.candado);
    if (p.saliendo) return false;
    p.acciones.push_back(std::move(deshacer));
    return true;
}

void deshacer_cambios() noexcept {
    auto& p = pendientes();
    std::vector<std::function<void()>> acciones;
    {
        std::lock_guard candado(p.candado);
        p.saliendo = true;
        acciones.swap(p.acciones);
    }
    // Outside the lock: an action may wait for a thread that is just registering.
    for (auto it = acciones.rbegin(); it != acciones.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            informar_excepcion("[arranque] lo que se deshace al salir");
        }
    }
}
