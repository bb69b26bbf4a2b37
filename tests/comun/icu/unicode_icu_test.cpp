// The generated tables against the ICU they were generated from, over every code point and over texts
// built to hit the case mapping's contexts.
#include "comun/unicode.hpp"

#include "comun/texto.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <random>
#include <string>

namespace {

std::string minusculas_icu(const std::string& texto) {
    const std::u16string entrada = utf8_a_utf16(texto);
    std::u16string salida(entrada.size() * 3 + 4, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = u_strToLower(reinterpret_cast<UChar*>(salida.data()), static_cast<int32_t>(salida.size()),
                                   reinterpret_cast<const UChar*>(entrada.data()), static_cast<int32_t>(entrada.size()),
                                   "", &error);
    EXPECT_TRUE(U_SUCCESS(error));
    salida.resize(static_cast<std::size_t>(n));
    return utf16_a_utf8(salida);
}

}  // namespace

TEST(UnicodeIcu, PropiedadesDeCadaCaracter) {
    int diferencias = 0;
    for (UChar32 c = 0; c <= 0x10FFFF && diferencias < 10; ++c) {
        const auto tipo = u_charType(c);
        const bool numerico = tipo == U_DECIMAL_DIGIT_NUMBER || tipo == U_LETTER_NUMBER || tipo == U_OTHER_NUMBER;
        const auto x = static_cast<char32_t>(c);
        if (es_espacio_blanco(x) != static_cast<bool>(u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) ||
            es_alfabetico(x) != static_cast<bool>(u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) ||
            es_numerico(x) != numerico) {
            ADD_FAILURE() << "U+" << std::hex << c;
            ++diferencias;
        }
    }
}

TEST(UnicodeIcu, MinusculasDeCadaCaracter) {
    int diferencias = 0;
    for (UChar32 c = 0; c <= 0x10FFFF && diferencias < 10; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string texto;
        anadir_utf8(texto, static_cast<char32_t>(c));
        if (a_minusculas(texto) != minusculas_icu(texto)) {
            ADD_FAILURE() << "U+" << std::hex << c;
            ++diferencias;
        }
    }
}

TEST(UnicodeIcu, MinusculasEnContexto) {
    // Random texts over letters, sigma, case-ignorable and uncased signs, to exercise the final-sigma rule.
    const char32_t piezas[] = {U'Σ',   U'Α', U'α', U' ', U'.', U'\'',   0x307,
                               0x2019, U'1', U'İ', U'A', 0xAD, 0x1F600, U'ǅ'};
    std::mt19937 azar(12345);
    for (int i = 0; i < 20000; ++i) {
        std::u32string s;
        const int largo = 1 + static_cast<int>(azar() % 8);
        for (int j = 0; j < largo; ++j) s.push_back(piezas[azar() % std::size(piezas)]);
        const std::string texto = escalares_a_utf8(s);
        ASSERT_EQ(a_minusculas(texto), minusculas_icu(texto)) << texto;
    }
}
