#include "plataforma/windows/detalle/hilo_ui.hpp"

#include <mutex>

namespace {

struct Publicador {
    std::mutex candado;
    std::function<void(std::function<void()>)> publicar;
};

// Never destroyed: detached threads may post while the process ends.
Publicador& publicador() {
    static Publicador* p = new Publicador;
    return *p;
}

}  // namespace

void fijar_publicador_ui(std::function<void(std::function<void()>)> nuevo) {
    auto& p = publicador();
    std::lock_guard candado(p.candado);
    p.publicar = std::move(nuevo);
}

void publicar_en_hilo_ui(std::function<void()> tarea) {
    std::function<void(std::function<void()>)> publicar;
    {
        auto& p = publicador();
        std::lock_guard candado(p.candado);
        publicar = p.publicar;
    }
    if (publicar) {
        publicar(std::move(tarea));
    } else {
        tarea();
    }
}
