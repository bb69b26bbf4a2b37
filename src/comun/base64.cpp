#include "comun/base64.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valor_de(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string a_base64(std::string_view bytes) {
    std::string salida;
    salida.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) |
                          std::uint8_t(bytes[i + 2]);
        salida += ALFABETO[(n >> 18) & 63];
        salida += ALFABETO[(n >> 12) & 63];
        salida += ALFABETO[(n >> 6) & 63];
        salida += ALFABETO[n & 63];
    }
    std::size_t resto = bytes.size() - i;
    if (resto > 0) {
        std::uint32_t n = std::uint8_t(bytes[i]) << 16;
        if (resto == 2) n |= std::uint8_t(bytes[i + 1]) << 8;
        salida += ALFABETO[(n >> 18) & 63];
        salida += ALFABETO[(n >> 12) & 63];
        salida += resto == 2 ? ALFABETO[(n >> 6) & 63] : '=';
        salida += '=';
    }
    return salida;
}

std::optional<std::string> de_base64(std::string_view texto) {
    if (texto.size() % 4 != 0) return std::nullopt;
    std::string salida;
    salida.reserve(texto.size() / 4 * 3);
    for (std::size_t i = 0; i < texto.size(); i += 4) {
        bool ultimo = i + 4 == texto.size();
        std::array<int, 4> v{};
        int relleno = 0;
        for (int k = 0; k < 4; ++k) {
            char c = texto[i + k];
            if (c == '=' && ultimo && k >= 2) {
                ++relleno;
                v[k] = 0;
                continue;
            }
            if (relleno > 0) return std::nullopt;  // a character after the padding
            v[k] = valor_de(c);
            if (v[k] < 0) return std::nullopt;
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        salida += char((n >> 16) & 0xFF);
        if (relleno < 2) salida += char((n >> 8) & 0xFF);
        if (relleno < 1) salida += char(n & 0xFF);
    }
    return salida;
}
