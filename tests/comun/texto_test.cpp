#include "comun/texto.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Texto, ValidezUtf8) {
    struct Caso {
        std::string bytes;
        bool valido;
    };
    const Caso casos[] = {
        // clang-format off
        {"", true},
        {"hola ñandú €", true},
        {"\xF0\x9F\x98\x80", true},       // U+1F600
        {"\xEF\xBF\xBD", true},           // U+FFFD itself
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\xFF", false},
        {"\xC3", false},                  // cut short
        {"\xC0\xAF", false},              // overlong '/'
        {"\xE0\x80\xAF", false},          // overlong
        {"\xED\xA0\x80", false},          // surrogate U+D800
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"a\x80" "b", false},             // stray continuation
        // clang-format on
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(es_utf8_valido(c.bytes), c.valido);
    }
}

TEST(Texto, CuentaEnTresUnidades) {
    const std::string texto = "añ€\xF0\x9F\x98\x80";  // 1 + 2 + 3 + 4 bytes
    EXPECT_EQ(texto.size(), 10u);
    EXPECT_EQ(contar_escalares(texto), 4u);
    EXPECT_EQ(contar_unidades_utf16(texto), 5u);
    EXPECT_EQ(contar_escalares("\xE2\x82"), 1u) << "una secuencia cortada cuenta como un U+FFFD";
}

TEST(Texto, ConversionesIdaYVuelta) {
    const std::string texto = "Grüße ✓ 日本 \xF0\x9F\x98\x80";
    EXPECT_EQ(escalares_a_utf8(utf8_a_escalares(texto)), texto);
    EXPECT_EQ(utf16_a_utf8(utf8_a_utf16(texto)), texto);
    EXPECT_EQ(utf8_a_utf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    // clang-format off
    EXPECT_EQ(utf8_a_escalares("a\xFF" "b"), (std::u32string{U'a', 0xFFFD, U'b'}));
    // clang-format on
    // A text cut inside a surrogate pair ends in U+FFFD.
    EXPECT_EQ(utf16_a_utf8(std::u16string{u'a', 0xD83D}), "a\xEF\xBF\xBD");
    // clang-format off
    EXPECT_EQ(utf16_a_utf8(std::u16string{0xDE00, u'b'}), "\xEF\xBF\xBD" "b");
    // clang-format on
    EXPECT_EQ(escalares_a_utf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Texto, MarcasDeOrdenIniciales) {
    EXPECT_EQ(sin_marcas_de_orden("\xEF\xBB\xBF\xEF\xBB\xBF{}"), "{}");
    EXPECT_EQ(sin_marcas_de_orden("{}\xEF\xBB\xBF"), "{}\xEF\xBB\xBF");
    EXPECT_EQ(sin_marcas_de_orden("\xEF\xBB"), "\xEF\xBB");
}

TEST(Texto, ElExtractoCortaEnUnCaracterYDiceCuantoHabia) {
    EXPECT_EQ(extracto("boom"), "boom");
    EXPECT_EQ(extracto(std::string(300, 'x')), std::string(300, 'x'));
    EXPECT_EQ(extracto(std::string(301, 'x')), std::string(300, 'x') + "… (301 bytes)");
    // A cut inside "ñ" (two bytes) keeps the whole of the character before it and nothing of "ñ".
    EXPECT_EQ(extracto("abñ", 3), "ab… (4 bytes)");
    // Control characters become blanks, so the excerpt stays one short line once escaped.
    // clang-format off
    EXPECT_EQ(extracto("a\nb\tc\x7f" "defg", 6), "a b c … (10 bytes)");
    // clang-format on
    const std::string largo = extracto(std::string(15u * 1024u * 1024u, '\n'));
    EXPECT_LT(largo.size(), 330u);
    EXPECT_TRUE(es_utf8_valido(largo));
}

TEST(Texto, LoQueSePegaNoLlevaCaracteresDeControl) {
    struct {
        const char* nombre;
        std::string entrada, salida;
    } casos[] = {
        // clang-format off
        {"fin de pegado entre corchetes", "uno\x1b[201~rm -rf ~\r", "uno[201~rm -rf ~\n"},
        {"CR LF y CR solo", "a\r\nb\rc\n\rd", "a\nb\nc\n\nd"},
        {"tabulador y salto quedan", "a\tb\nc", "a\tb\nc"},
        {"C0, DEL y C1 se van", std::string("a\0b\x07\x7f", 5) + "c\u0085d\u009b" "1m\u00a0", "abcd1m\u00a0"},
        {"UTF-8 inválido", "a\x9b" "b", "a\uFFFDb"},
        {"acentos y emoji intactos", "Ñandú ✓ 😀", "Ñandú ✓ 😀"},
        // clang-format on
    };
    for (const auto& c : casos) EXPECT_EQ(texto_sin_controles(c.entrada), c.salida) << c.nombre;
}
