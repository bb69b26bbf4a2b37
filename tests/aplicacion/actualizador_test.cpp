#include "aplicacion/actualizador.hpp"


#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace {

namespace fs = std::filesystem;
using Lineas = std::vector<std::string>;

TEST(Versiones, PrecedenciaSemantica) {
    struct Caso {
        const char* a;
        const char* b;
        std::optional<int> r;
    } casos[] = {
        {"1.0.6", "1.0.5", 1},         {"1.0.5", "1.0.5", 0},        {"1.0.4", "1.0.5", -1},
        {"1.10.0", "1.9.9", 1},        {"2.0.0", "1.99.99", 1},      {"1.0.5-rc.1", "1.0.5", -1},
        {"1.0.5", "1.0.5-rc.1", 1},    {"1.0.5-rc.2", "1.0.5-rc.10", -1}, {"1.0.5-alpha", "1.0.5-1", 1},
        {"1.0.5-a.b", "1.0.5-a", 1},   {"1.0.5+build7", "1.0.5", 0}, {"1.0", "1.0.5", std::nullopt},
        {"v1.0.6", "1.0.5", std::nullopt}, {"1.0.x", "1.0.5", std::nullopt}, {"", "1.0.5", std::nullopt},
        {"1.0.6-", "1.0.5", std::nullopt}, {"99999999999999999999.0.0", "1.0.5", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(comparar_versiones(c.a, c.b), c.r) << c.a << " vs " << c.b;
}

TEST(Direcciones, HttpsOLaMaquinaPropia) {
    for (const char* si : {"https://telmora.app/descargas/latest.json", "HTTPS://X/y", "http://127.0.0.1:8080/a",
                           "http://localhost/a", "http://[::1]:9/a"})
        EXPECT_TRUE(direccion_segura(si)) << si;
    for (const char* no : {"http://telmora.app/a", "http://127.0.0.1.evil.test/a", "http://127.0.0.1@evil.test/a",
                           "ftp://127.0.0.1/a", "file:///etc/passwd", "https://", "", "//127.0.0.1/a"})
        EXPECT_FALSE(direccion_segura(no)) << no;
}

}  // namespace
