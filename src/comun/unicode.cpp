#include "comun/unicode.hpp"

#include "comun/texto.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct RangoUnicode {
    std::uint32_t inicio, fin;
};
struct TramoMinusculas {
    std::uint32_t inicio, fin;
    std::int32_t paso, delta;
};
struct MinusculaEspecial {
    std::uint32_t caracter;
    std::uint32_t minuscula[3];
};

#include "comun/detalle/tablas_unicode.inc"

template <std::size_t N>
bool en_rangos(const RangoUnicode (&tabla)[N], char32_t c) {
    auto despues = std::upper_bound(std::begin(tabla), std::end(tabla), static_cast<std::uint32_t>(c),
                                    [](std::uint32_t valor, const RangoUnicode& r) { return valor < r.inicio; });
    if (despues == std::begin(tabla)) return false;
    return c <= std::prev(despues)->fin;
}

char32_t minuscula_simple(char32_t c) {
    auto despues = std::upper_bound(std::begin(MINUSCULAS), std::end(MINUSCULAS), static_cast<std::uint32_t>(c),
                                    [](std::uint32_t valor, const TramoMinusculas& t) { return valor < t.inicio; });
    if (despues == std::begin(MINUSCULAS)) return c;
    const auto& t = *std::prev(despues);
    if (c > t.fin || (c - t.inicio) % static_cast<std::uint32_t>(t.paso) != 0) return c;
    return static_cast<char32_t>(static_cast<std::int32_t>(c) + t.delta);
}

bool con_caso(char32_t c) { return en_rangos(CON_CASO, c); }
bool ignorable_de_caso(char32_t c) { return en_rangos(IGNORABLE_DE_CASO, c); }

// Whether a cased letter comes before (paso -1) or after (paso +1) position i, skipping case-ignorable
// characters, as the Final_Sigma condition asks.
bool letra_con_caso_hacia(const std::u32string& s, std::size_t i, int paso) {
    for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + paso; j >= 0 && j < static_cast<std::ptrdiff_t>(s.size());
         j += paso) {
        const char32_t c = s[static_cast<std::size_t>(j)];
        if (ignorable_de_caso(c)) continue;
        return con_caso(c);
    }
    return false;
}

}  // namespace

bool es_espacio_blanco(char32_t c) { return en_rangos(ESPACIO_BLANCO, c); }
bool es_alfabetico(char32_t c) { return en_rangos(ALFABETICO, c); }
bool es_numerico(char32_t c) { return en_rangos(NUMERICO, c); }
bool es_alfanumerico(char32_t c) { return es_alfabetico(c) || es_numerico(c); }

std::string a_minusculas(std::string_view texto) {
    const std::u32string s = utf8_a_escalares(texto);
    std::string salida;
    salida.reserve(texto.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c < 0x80) {
            salida.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c + 32 : c));
            continue;
        }
        if (c == 0x3A3) {
            const bool final = letra_con_caso_hacia(s, i, -1) && !letra_con_caso_hacia(s, i, +1);
            anadir_utf8(salida, final ? 0x3C2 : 0x3C3);
            continue;
        }
        bool especial = false;
        for (const auto& e : MINUSCULAS_ESPECIALES) {
            if (e.caracter != c) continue;
            for (auto m : e.minuscula)
                if (m != 0) anadir_utf8(salida, m);
            especial = true;
        }
        if (!especial) anadir_utf8(salida, minuscula_simple(c));
    }
    return salida;
}

std::string_view recortar_espacios(std::string_view texto) {
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t pos = inicio;
        if (!es_espacio_blanco(leer_escalar(texto, pos))) break;
        inicio = pos;
    }
    std::size_t fin = inicio;  // end of the last character that is not white space
    for (std::size_t pos = inicio; pos < texto.size();) {
        const char32_t c = leer_escalar(texto, pos);
        if (!es_espacio_blanco(c)) fin = pos;
    }
    return texto.substr(inicio, fin - inicio);
}

std::vector<std::string_view> dividir_palabras(std::string_view texto) {
    std::vector<std::string_view> palabras;
    std::size_t inicio = std::string_view::npos;
    for (std::size_t pos = 0; pos < texto.size();) {
        const std::size_t antes = pos;
        if (es_espacio_blanco(leer_escalar(texto, pos))) {
            if (inicio != std::string_view::npos) palabras.push_back(texto.substr(inicio, antes - inicio));
            inicio = std::string_view::npos;
        } else if (inicio == std::string_view::npos) {
            inicio = antes;
        }
    }
    if (inicio != std::string_view::npos) palabras.push_back(texto.substr(inicio));
    return palabras;
}

std::size_t contar_palabras(std::string_view texto) { return dividir_palabras(texto).size(); }
