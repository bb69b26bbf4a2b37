#include "motor/datos_motor.hpp"

#include "datos/ajustes.hpp"
#include "datos/carpeta_prueba.hpp"
#include "datos/historial.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A per-user folder of its own for each test.
class DatosMotor_ : public ::testing::Test {
protected:
    void SetUp() override {
        carpeta = fs::temp_directory_path() /
                  ("sibra-motor-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                   std::to_string(std::random_device{}()));
        fs::remove_all(carpeta);
        fs::create_directories(carpeta);
        fijar_variable("APPDATA", carpeta.string());
    }
    void TearDown() override { fs::remove_all(carpeta); }
    fs::path carpeta;
};

TEST_F(DatosMotor_, GuardaEnElHistorialYElDiccionarioReales) {
    DatosMotor datos;
    auto base = datos.abrir_historial();
    ASSERT_TRUE(base);
    ASSERT_TRUE(base->guardar_dictado("hola mundo", 2, {"editor.exe", "Notas", "/usr/bin/editor"}).ok());
    EXPECT_EQ(base->anadir_palabra("Sibra").valor_o(false), true);
    EXPECT_EQ(base->anadir_palabra("Sibra").valor_o(true), false);
    EXPECT_EQ(base->listar_palabras().valor_o({}), std::vector<std::string>{"Sibra"});

    auto otra = abrir_historial();
    ASSERT_TRUE(otra);
    auto filas = ultimos_dictados(*otra, 5);
    ASSERT_TRUE(filas);
    ASSERT_EQ(filas->size(), 1u);
    EXPECT_EQ((*filas)[0].texto, "hola mundo");
    EXPECT_EQ((*filas)[0].titulo, "Notas");
}

TEST_F(DatosMotor_, LosAjustesSeLeenEnCadaPregunta) {
    DatosMotor datos;
    EXPECT_TRUE(datos.sonidos_activos());  // the defaults
    EXPECT_FALSE(datos.proponer_palabras());
    ASSERT_TRUE(guardar_ajustes({{"sonidos", false}, {"proponer_palabras", true}}).ok());
    EXPECT_FALSE(datos.sonidos_activos());
    EXPECT_TRUE(datos.proponer_palabras());
    // Only false silences the sounds; only true starts the watcher.
    ASSERT_TRUE(guardar_ajustes({{"sonidos", "no"}, {"proponer_palabras", "si"}}).ok());
    EXPECT_TRUE(datos.sonidos_activos());
    EXPECT_FALSE(datos.proponer_palabras());
}

}  // namespace
