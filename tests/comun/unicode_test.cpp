#include "comun/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Unicode, Propiedades) {
    struct Caso {
        char32_t c;
        bool blanco, alfabetico, numerico;
    };
    const Caso casos[] = {
        // clang-format off
        {U' ', true, false, false},     {U'\t', true, false, false},   {0x85, true, false, false},
        {0xA0, true, false, false},     {0x3000, true, false, false},  {0x200B, false, false, false},  // ZWSP is not White_Space
        {U'a', false, true, false},     {U'Z', false, true, false},    {U'ñ', false, true, false},
        {0x5D0, false, true, false},    {0x4E00, false, true, false},  {0x345, false, true, false},   // combining ypogegrammeni
        {U'7', false, false, true},     {0x663, false, false, true},   {0x2163, false, true, true},   // Ⅳ: Nl and Alphabetic
        {0xB2, false, false, true},     {0xBD, false, false, true},    {U'!', false, false, false},
        {U'-', false, false, false},    {0x1F600, false, false, false}, {0x10FFFF, false, false, false},
        // clang-format on
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(es_espacio_blanco(c.c), c.blanco);
        EXPECT_EQ(es_alfabetico(c.c), c.alfabetico);
        EXPECT_EQ(es_numerico(c.c), c.numerico);
        EXPECT_EQ(es_alfanumerico(c.c), c.alfabetico || c.numerico);
    }
}

TEST(Unicode, MinusculasCompletas) {
    struct Caso {
        std::string texto, minusculas;
    };
    const Caso casos[] = {
        {"HOLA Mundo", "hola mundo"},
        {"CANCIÓN ÑANDÚ", "canción ñandú"},
        {"İstanbul", "i\xCC\x87stanbul"},  // longer than the input
        {"ΟΔΟΣ ΣΑΣ", "οδος σας"},
        {"Σ", "σ"},  // alone: not final
        {"ΑΣ.", "ας."},
        {"ΑΣ'Α", "ασ'α"},  // a case-ignorable sign does not end the word
        {"ǅ Ⅳ Ａ 𐐀", "ǆ ⅳ ａ 𐐨"},
        {"a\xFF", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : casos) EXPECT_EQ(a_minusculas(c.texto), c.minusculas) << c.texto;
}

TEST(Unicode, RecortarYDividir) {
    EXPECT_EQ(recortar_espacios("\xE3\x80\x80 \t¡Hola!\xC2\xA0\n"), "¡Hola!");
    EXPECT_EQ(recortar_espacios(" \n "), "");
    EXPECT_EQ(recortar_espacios("a b"), "a b");
    // clang-format off
    EXPECT_EQ(dividir_palabras("  uno\xC2\xA0\xC2\xA0" "dos\ttres\n"), (std::vector<std::string_view>{"uno", "dos", "tres"}));
    // clang-format on
    EXPECT_EQ(contar_palabras(""), 0u);
    EXPECT_EQ(contar_palabras(" \xE2\x80\x83 "), 0u);
    // clang-format off
    EXPECT_EQ(contar_palabras("uno\xE2\x80\x8B" "dos"), 1u) << "un espacio de ancho cero no separa";
    // clang-format on
}
