#include "datos/diccionario.hpp"

#include "datos/base_prueba.hpp"
#include "datos/carpeta_prueba.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

TEST(NormalizarPalabra, Regla) {
    const std::string enes48 = [] {
        std::string s;
        for (int i = 0; i < 48; ++i) s += "ñ";
        return s;
    }();
    struct Caso {
        std::string texto;
        std::optional<std::string> palabra;
    };
    const std::vector<Caso> casos = {
        {"  ¡Hola!  ", "Hola"},
        {"(A-4)", "A-4"},
        {"e.g.", "e.g"},
        {"Wi-Fi!", "Wi-Fi"},
        {"\xE3\x80\x80«Nueva York»\xC2\xA0", "Nueva York"},
        {"uno dos  tres\tcuatro", "uno dos  tres\tcuatro"},
        {"uno dos tres cuatro cinco", std::nullopt},
        {"¿? ... !!", std::nullopt},
        {"", std::nullopt},
        {"2024", std::nullopt},
        {"½", std::nullopt},  // a number, no letter
        {"R2-D2", "R2-D2"},
        {"Ⅳ", "Ⅳ"},  // a letter number is alphabetic
        {enes48, enes48},
        {enes48 + "ñ", std::nullopt},
        {"!" + std::string(48, 'a') + "!", std::string(48, 'a')},  // the limit is counted after trimming
        {"ß", "ß"},
    };
    for (const auto& c : casos) EXPECT_EQ(normalizar_palabra(c.texto), c.palabra) << c.texto;
}

class Diccionario : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
};

TEST_F(Diccionario, AnadirListarYBorrar) {
    auto base = abrir_historial();
    ASSERT_TRUE(base.ok());
    EXPECT_EQ(*anadir_palabra(*base, "  ¡Hola! "), true);
    EXPECT_EQ(*anadir_palabra(*base, "hola"), false) << "ASCII sin distinguir mayúsculas";
    EXPECT_EQ(*anadir_palabra(*base, "2024"), false);
    EXPECT_EQ(*anadir_palabra(*base, "Ñandú"), true);
    EXPECT_EQ(*anadir_palabra(*base, "ñandú"), true) << "NOCASE solo iguala A-Z";
    // Newest first by time: rows stored in the same second follow SQLite's order, so set the times.
    ASSERT_EQ(sqlite3_exec(base->nativa(),
                           "UPDATE diccionario SET cuando = 100 WHERE palabra = 'Hola';"
                           "UPDATE diccionario SET cuando = 300 WHERE palabra = 'Ñandú';"
                           "UPDATE diccionario SET cuando = 200 WHERE palabra = 'ñandú';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(*listar_palabras(*base), (std::vector<std::string>{"Ñandú", "ñandú", "Hola"}));

    EXPECT_TRUE(borrar_palabra(*base, " Hola ").ok());
    EXPECT_EQ(listar_palabras(*base)->size(), 3u) << "se borra la palabra tal como llega";
    EXPECT_TRUE(borrar_palabra(*base, "hOLA").ok());
    EXPECT_TRUE(borrar_palabra(*base, "ÑANDÚ").ok());
    EXPECT_TRUE(borrar_palabra(*base, "no está").ok());
    EXPECT_EQ(*listar_palabras(*base), (std::vector<std::string>{"Ñandú", "ñandú"}));
}

TEST_F(Diccionario, Comandos) {
    auto anadida = diccionario_anadir("¡alfa!");
    ASSERT_TRUE(anadida.ok());
    EXPECT_EQ(volcar_json(*anadida), "true");
    EXPECT_EQ(volcar_json(*diccionario_anadir("ALFA")), "false");
    EXPECT_EQ(volcar_json(*diccionario_anadir("...")), "false");
    EXPECT_EQ(volcar_json(*diccionario_listar()), R"(["alfa"])");
    EXPECT_EQ(volcar_json(*diccionario_borrar("Alfa")), "null");
    EXPECT_EQ(volcar_json(*diccionario_listar()), "[]");
}
