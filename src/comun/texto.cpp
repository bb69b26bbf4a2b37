#include "comun/texto.hpp"

namespace {

bool es_continuacion(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

char32_t leer_escalar(std::string_view texto, std::size_t& pos) {
    const auto c0 = static_cast<unsigned char>(texto[pos]);
    if (c0 < 0x80) {
        ++pos;
        return c0;
    }
    std::size_t largo;
    char32_t valor;
    char32_t minimo;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        largo = 2, valor = c0 & 0x1F, minimo = 0x80;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        largo = 3, valor = c0 & 0x0F, minimo = 0x800;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        largo = 4, valor = c0 & 0x07, minimo = 0x10000;
    } else {
        ++pos;
        return CARACTER_REEMPLAZO;
    }
    std::size_t i = 1;
    for (; i < largo; ++i) {
        if (pos + i >= texto.size()) break;
        const auto c = static_cast<unsigned char>(texto[pos + i]);
        if (!es_continuacion(c)) break;
        valor = (valor << 6) | (c & 0x3F);
        // Reject overlong forms, surrogates and values past U+10FFFF as soon as the second byte shows it,
        // so the bytes after a bad lead are read again on their own.
        if (i == 1) {
            if ((largo == 3 && c0 == 0xE0 && c < 0xA0) || (largo == 3 && c0 == 0xED && c >= 0xA0) ||
                (largo == 4 && c0 == 0xF0 && c < 0x90) || (largo == 4 && c0 == 0xF4 && c >= 0x90))
                break;
        }
    }
    if (i < largo || valor < minimo) {
        pos += i;
        return CARACTER_REEMPLAZO;
    }
    pos += largo;
    return valor;
}

bool es_utf8_valido(std::string_view texto) {
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const auto antes = pos;
        if (leer_escalar(texto, pos) == CARACTER_REEMPLAZO) {
            // A real U+FFFD in the text is valid: EF BF BD.
            if (texto.substr(antes, pos - antes) != "\xEF\xBF\xBD") return false;
        }
    }
    return true;
}

void anadir_utf8(std::string& destino, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = CARACTER_REEMPLAZO;
    if (c < 0x80) {
        destino.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        destino.push_back(static_cast<char>(0xC0 | (c >> 6)));
        destino.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        destino.push_back(static_cast<char>(0xE0 | (c >> 12)));
        destino.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        destino.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        destino.push_back(static_cast<char>(0xF0 | (c >> 18)));
        destino.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        destino.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        destino.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u32string utf8_a_escalares(std::string_view texto) {
    std::u32string salida;
    salida.reserve(texto.size());
    std::size_t pos = 0;
    while (pos < texto.size()) salida.push_back(leer_escalar(texto, pos));
    return salida;
}

std::string escalares_a_utf8(std::u32string_view escalares) {
    std::string salida;
    salida.reserve(escalares.size());
    for (char32_t c : escalares) anadir_utf8(salida, c);
    return salida;
}

std::u16string utf8_a_utf16(std::string_view texto) {
    std::u16string salida;
    salida.reserve(texto.size());
    std::size_t pos = 0;
    while (pos < texto.size()) {
        char32_t c = leer_escalar(texto, pos);
        if (c >= 0x10000) {
            c -= 0x10000;
            salida.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            salida.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            salida.push_back(static_cast<char16_t>(c));
        }
    }
    return salida;
}

std::string utf16_a_utf8(std::u16string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        char32_t c = texto[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 && texto[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (texto[i + 1] - 0xDC00);
            ++i;
        }
        anadir_utf8(salida, c);  // a lone surrogate turns into U+FFFD there
    }
    return salida;
}

std::size_t contar_escalares(std::string_view texto) {
    std::size_t n = 0, pos = 0;
    while (pos < texto.size()) {
        leer_escalar(texto, pos);
        ++n;
    }
    return n;
}

std::size_t contar_unidades_utf16(std::string_view texto) {
    std::size_t n = 0, pos = 0;
    while (pos < texto.size()) n += leer_escalar(texto, pos) >= 0x10000 ? 2 : 1;
    return n;
}

std::string_view sin_marcas_de_orden(std::string_view texto) {
    constexpr std::string_view marca = "\xEF\xBB\xBF";
    while (texto.substr(0, marca.size()) == marca) texto.remove_prefix(marca.size());
    return texto;
}

std::string extracto(std::string_view texto, std::size_t maximo) {
    if (texto.size() <= maximo) return std::string(texto);
    std::size_t corte = maximo;
    // Back to the start of the character the cut falls in (at most three continuation bytes).
    for (int i = 0; i < 3 && corte > 0 && es_continuacion(static_cast<unsigned char>(texto[corte])); ++i) --corte;
    std::string salida(texto.substr(0, corte));
    for (char& c : salida)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    salida += "… (" + std::to_string(texto.size()) + " bytes)";
    return salida;
}

std::string texto_sin_controles(std::string_view texto) {
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t pos = 0; pos < texto.size();) {
        const char32_t c = leer_escalar(texto, pos);
        if (c == U'\r') {
            salida += '\n';
            if (pos < texto.size() && texto[pos] == '\n') ++pos;
        } else if (c == U'\n' || c == U'\t' || !(c < 0x20 || (c >= 0x7F && c <= 0x9F))) {
            anadir_utf8(salida, c);
        }
    }
    return salida;
}
