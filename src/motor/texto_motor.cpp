#include "motor/motor.hpp"

#include <fmt/format.h>

std::string forma_depuracion(std::string_view texto) {
    std::string salida = "\"";
    for (const char c : texto) {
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
                else salida += c;
        }
    }
    return salida + "\"";
}
