#include "comun/informe.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

namespace {

std::atomic<Informador> informador_actual{nullptr};

}  // namespace

void fijar_informador(Informador informador) noexcept { informador_actual.store(informador); }

void informar(std::string_view mensaje) noexcept {
    if (Informador i = informador_actual.load()) {
        i(mensaje);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(mensaje.size()), mensaje.data());
}

void informar_excepcion(std::string_view lugar) noexcept {
    try {
        std::string mensaje(lugar);
        mensaje += ": ";
        try {
            if (auto e = std::current_exception()) std::rethrow_exception(e);
            mensaje += "sin excepción";
        } catch (const std::exception& e) {
            mensaje += e.what();
        } catch (...) {
            mensaje += "excepción desconocida";
        }
        informar(mensaje);
    } catch (...) {
        // Out of memory while reporting: the place alone still goes out.
        informar(lugar);
    }
}
