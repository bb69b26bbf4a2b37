#include "comun/salida.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// The whole process's list: this is the only test of the program that runs it.
TEST(DeshacerAlSalir, CorreUnaVezLoMasNuevoPrimeroYNadaDespues) {
    std::string orden;
    ASSERT_TRUE(deshacer_al_salir([&] { orden += "a"; }));
    ASSERT_TRUE(deshacer_al_salir([] { throw std::runtime_error("roto"); }));
    ASSERT_TRUE(deshacer_al_salir([&] { orden += "b"; }));
    deshacer_cambios();
    EXPECT_EQ(orden, "ba") << "una acción que falla no impide las demás";
    deshacer_cambios();
    EXPECT_EQ(orden, "ba");
    EXPECT_FALSE(deshacer_al_salir([&] { orden += "c"; })) << "ya se está saliendo: el cambio no se hace";
    deshacer_cambios();
    EXPECT_EQ(orden, "ba");
}
