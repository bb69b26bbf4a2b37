#include "motor/verificacion.hpp"

#include <gtest/gtest.h>

TEST(Verificacion, NormalizarTexto) {
    struct {
        const char* texto;
        const char* normal;
    } casos[] = {
        {"Hola, mundo", "holamundo"},
        {"ÁRBOL Ñandú 42", "árbolñandú42"},
        {"İ", "i\u0307"},  // the lower case of one character may be two
        {"e\u0301", "e"},  // a separate combining accent is dropped
        {"¡¿…?! 😀 ✓", ""},
        {"Ⅻ½٣", "ⅻ½٣"},  // numbers of every kind count
    };
    for (auto c : casos) {
        std::string s = "x";
        normalizar_texto(c.texto, s);
        EXPECT_EQ(s, std::string("x") + c.normal) << c.texto;
    }
}

TEST(Verificacion, DictadoPresente) {
    const std::string largo =
        "Esta es una frase larga de más de veinticuatro letras que el programa de destino cortó a la mitad";
    struct {
        const char* nombre;
        std::string dictado;
        std::string campo;
        bool presente;
    } casos[] = {
        {"solo signos y emoji: aguja vacía", "… 😀 !!", "", true},
        {"solo el principio llegó", largo, "texto previo " + largo.substr(0, 40), true},
        {"sin acentos en el destino", "canción de cuna", "cancion de cuna", false},
        {"mayúsculas, espacios, signos y saltos", "Hola, ¿qué tal?\r\nBien.", "  HOLA ... qué\n\ttal, BIEN!!", true},
        {"en cualquier posición", "segunda parte", "primera parte. Segunda   parte!", true},
        {"no está", "algo distinto", "otra cosa", false},
    };
    for (const auto& c : casos) EXPECT_EQ(dictado_presente(c.dictado, c.campo), c.presente) << c.nombre;

    std::size_t caracteres = 0;
    EXPECT_TRUE(dictado_presente("Hola", "Hola, mundo", &caracteres));
    EXPECT_EQ(caracteres, 9u);
}
