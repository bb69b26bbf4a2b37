#include "motor/isla.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The keys of the floating page's table of states (`export const ESTADOS = { nombre: 'interno', ... }`).
std::vector<std::string> estados_de_la_pagina(const std::string& fuente) {
    const std::string inicio = "export const ESTADOS = {";
    const auto desde = fuente.find(inicio);
    if (desde == std::string::npos) return {};
    const auto hasta = fuente.find('}', desde);
    std::istringstream tabla(fuente.substr(desde + inicio.size(), hasta - desde - inicio.size()));
    std::vector<std::string> claves;
    for (std::string linea; std::getline(tabla, linea);) {
        const auto dos_puntos = linea.find(':');
        if (dos_puntos == std::string::npos) continue;
        const auto primera = linea.find_first_not_of(' ');
        claves.push_back(linea.substr(primera, dos_puntos - primera));
    }
    return claves;
}

TEST(Isla, LaPaginaConoceCadaEstadoYNingunoMas) {
    const char* fuentes = std::getenv("SIBRA_FUENTES");
    ASSERT_NE(fuentes, nullptr) << "SIBRA_FUENTES: la carpeta del código";
    std::ifstream archivo(std::string(fuentes) + "/paginas/src/isla_logica.js", std::ios::binary);
    ASSERT_TRUE(archivo) << fuentes;
    std::ostringstream texto;
    texto << archivo.rdbuf();

    std::vector<std::string> pagina = estados_de_la_pagina(texto.str());
    std::vector<std::string> motor;
    for (const NombreEstadoIsla& e : estados_isla()) {
        EXPECT_STREQ(nombre_estado_isla(e.estado), e.nombre);
        motor.push_back(e.nombre);
    }
    std::sort(pagina.begin(), pagina.end());
    std::sort(motor.begin(), motor.end());
    EXPECT_EQ(pagina, motor);
}

TEST(Isla, CargaDelEstadoConYSinModo) {
    EXPECT_EQ(carga_estado_isla(EstadoIsla::Escuchando, ModoDictado::ManosLibres),
              R"({"estado":"escuchando","modo":"manoslibres"})");
    EXPECT_EQ(carga_estado_isla(EstadoIsla::Tope, std::nullopt), R"({"estado":"tope","modo":""})");
}

TEST(Isla, PendienteSoloElPrimeroYCuandoVence) {
    PendientesIsla p;
    EXPECT_FALSE(p.proximo());
    p.programar(EstadoIsla::Reposo, 200);
    p.programar(EstadoIsla::Listo, 100);  // not before the first one
    EXPECT_EQ(p.proximo(), 200u);
    EXPECT_FALSE(p.tomar_vencido(199));
    EXPECT_EQ(p.tomar_vencido(200), EstadoIsla::Reposo);
    EXPECT_EQ(p.tomar_vencido(200), EstadoIsla::Listo);
    EXPECT_TRUE(p.vacia());
}

}  // namespace
