#include "comun/json.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Json, LeeYVuelcaCompacto) {
    auto r = leer_json(" {\"b\": [1, 2.5, null], \"a\": \"ñ\"} \n");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(volcar_json(*r), R"({"a":"ñ","b":[1,2.5,null]})");

    auto o = leer_json_ordenado(R"({"b":1,"a":2})");
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(volcar_json(*o), R"({"b":1,"a":2})") << "el orden de declaración se conserva";
}

TEST(Json, ErroresSonTextosNoExcepciones) {
    for (std::string malo : {"", "{", "[1,]", "{\"a\":\"\xFF\"}", "1 2", "{'a':1}"}) {
        SCOPED_TRACE(malo);
        auto r = leer_json(malo);
        ASSERT_FALSE(r.ok());
        EXPECT_FALSE(r.error().empty());
    }
}

TEST(Json, LimiteDeProfundidad) {
    auto anidado = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
    EXPECT_TRUE(leer_json(anidado(128)).ok());
    EXPECT_FALSE(leer_json(anidado(129)).ok());
    EXPECT_FALSE(leer_json(anidado(100000)).ok()) << "una entrada enorme no desborda la pila";
    EXPECT_FALSE(leer_json_ordenado(std::string(200, '[') + "{}" + std::string(200, ']')).ok());
}

TEST(Json, VolcarReemplazaUtf8Invalido) {
    // clang-format off
    json j = {{"titulo", std::string("a\xFF" "b")}};
    EXPECT_EQ(volcar_json(j), "{\"titulo\":\"a\xEF\xBF\xBD" "b\"}");
    // clang-format on
    json_ordenado o = {{"x", std::string("\xC3")}};
    EXPECT_EQ(volcar_json(o), "{\"x\":\"\xEF\xBF\xBD\"}");
}

TEST(Json, EnteroDe64Bits) {
    struct Caso {
        const char* texto;
        std::optional<std::int64_t> esperado;
    };
    const Caso casos[] = {
        {"300", 300},
        {"-5", -5},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"300.0", std::nullopt},
        {"3e2", std::nullopt},
        {"\"300\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(entero_json(json::parse(c.texto)), c.esperado);
        EXPECT_EQ(entero_json(json_ordenado::parse(c.texto)), c.esperado);
    }
}
