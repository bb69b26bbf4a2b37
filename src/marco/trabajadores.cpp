#include "marco/trabajadores.hpp"

#include "comun/informe.hpp"

#include <system_error>

namespace marco {

Trabajadores::Trabajadores(std::size_t maximo) : maximo_(maximo == 0 ? 1 : maximo) {}

Trabajadores::~Trabajadores() {
    {
        std::lock_guard<std::mutex> c(candado_);
        parar_ = true;
    }
    hay_tarea_.notify_all();
    for (auto& h : hilos_)
        if (h.joinable()) h.join();
}

bool Trabajadores::enviar(std::function<void()> tarea) {
    std::unique_lock<std::mutex> c(candado_);
    cola_.push_back(std::move(tarea));
    if (libres_ < cola_.size() && hilos_.size() < maximo_) {
        try {
            hilos_.emplace_back([this] { trabajar(); });
        } catch (const std::system_error&) {
            if (hilos_.empty()) {
                cola_.pop_back();
                return false;
            }
        }
    }
    c.unlock();
    hay_tarea_.notify_one();
    return true;
}

void Trabajadores::trabajar() {
    std::unique_lock<std::mutex> c(candado_);
    for (;;) {
        ++libres_;
        hay_tarea_.wait(c, [this] { return parar_ || !cola_.empty(); });
        --libres_;
        if (cola_.empty()) return;  // stopping and nothing left
        auto tarea = std::move(cola_.front());
        cola_.pop_front();
        c.unlock();
        try {
            tarea();
        } catch (...) {
            informar_excepcion("[marco] una tarea de los trabajadores");
        }
        tarea = nullptr;
        c.lock();
    }
}

}  // namespace marco
