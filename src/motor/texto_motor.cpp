#include <fmt/format.h>

#include "motor/motor.hpp"

namespace {

// Decodes one UTF-8 scalar at `i`, advancing it; a malformed byte yields U+FFFD and counts as one.
char32_t leer_escalar(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int largo = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (largo == 0 || i + largo > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = largo == 1 ? b : b & (0x7F >> largo);
    for (int k = 1; k < largo; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t >> 6) != 0x2) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (t & 0x3F);
    }
    i += largo;
    return c;
}

// The Unicode White_Space property.
bool es_espacio(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string forma_depuracion(std::string_view texto) {
    std::string salida = "\"";
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        switch (c) {
            case '"': salida += "\\\""; break;
            case '\\': salida += "\\\\"; break;
            case '\n': salida += "\\n"; break;
            case '\r': salida += "\\r"; break;
            case '\t': salida += "\\t"; break;
            case '\0': salida += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    salida += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                else
                    salida += c;
        }
    }
    return salida + "\"";
}

std::size_t contar_palabras(std::string_view texto) {
    std::size_t palabras = 0;
    bool dentro = false;
    for (std::size_t i = 0; i < texto.size();) {
        const bool espacio = es_espacio(leer_escalar(texto, i));
        if (!espacio && !dentro) ++palabras;
        dentro = !espacio;
    }
    return palabras;
}

std::size_t contar_caracteres(std::string_view texto) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < texto.size(); ++n) leer_escalar(texto, i);
    return n;
}
