#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The bounded read both file layers share. `leer(destino, cuantos)` gives the bytes it read into
// `destino`, 0 at the end, or nothing on a read error. Absent when the source holds more than `limite`
// bytes or a read failed.
template <class Leer>
std::optional<std::string> leer_hasta(std::uintmax_t limite, Leer&& leer) {
    // One byte past the limit tells a file that grew since its size was asked.
    std::string contenido(static_cast<std::size_t>(limite) + 1, '\0');
    std::size_t leidos = 0;
    while (leidos < contenido.size()) {
        const std::optional<std::size_t> n = leer(contenido.data() + leidos, contenido.size() - leidos);
        if (!n) return std::nullopt;
        if (*n == 0) break;
        leidos += *n;
    }
    if (leidos > limite) return std::nullopt;
    contenido.resize(leidos);
    return contenido;
}
