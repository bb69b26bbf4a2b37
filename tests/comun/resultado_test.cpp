#include "comun/resultado.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

Resultado<int> mitad(int n) {
    if (n % 2 != 0) return fallo("no es par");
    return n / 2;
}

Resultado<int> cuarto(int n) {
    auto m = mitad(n);
    if (!m) return m.fallo();
    return mitad(*m);
}

}  // namespace

TEST(Resultado, PropagaElPrimerFalloSinCambiarlo) {
    EXPECT_EQ(cuarto(8).valor(), 2);
    auto r = cuarto(6);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no es par");
}

TEST(Resultado, GuardaValoresQueSoloSePuedenMover) {
    Resultado<std::unique_ptr<int>> r = std::make_unique<int>(7);
    ASSERT_TRUE(r);
    auto p = std::move(r).valor();
    EXPECT_EQ(*p, 7);
}

TEST(Resultado, VacioDistingueExitoDeFallo) {
    Hecho bien;
    Hecho mal = fallo("sin conexión");
    EXPECT_TRUE(bien.ok());
    EXPECT_FALSE(mal.ok());
    EXPECT_EQ(mal.error(), "sin conexión");
}
