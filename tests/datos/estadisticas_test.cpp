#include "datos/estadisticas.hpp"

#include "datos/base_prueba.hpp"
#include "datos/carpeta_prueba.hpp"
#include "datos/diccionario.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Estadistica : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
    Base base;
    void SetUp() override {
        fijar_ahora_sqlite(0);  // the connection takes the clock's VFS when it opens
        auto abierta = abrir_historial();
        ASSERT_TRUE(abierta.ok());
        base = std::move(abierta).valor();
    }
    Estadisticas calcular() {
        auto e = calcular_estadisticas(base);
        EXPECT_TRUE(e.ok()) << (e.ok() ? "" : e.error());
        return e.ok() ? *e : Estadisticas{};
    }
};

}  // namespace

TEST_F(Estadistica, HistorialVacio) {
    fijar_ahora_sqlite(utc(2024, 6, 1, 12));
    auto r = estadisticas();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(volcar_json(*r), R"({"palabras_hoy":0,"palabras_total":0,"dictados_total":0,"racha":0,"mejor_racha":0,)"
                               R"("palabras_diccionario":0,"por_dia":[],"por_programa":[],)"
                               R"("hitos_siempre":[100,500,1000,5000,10000,25000],"avance_siempre":0.0})");
}

TEST_F(Estadistica, DiasLocalesAlrededorDelCambioDeHora) {
    // Madrid moves to summer time at 2024-03-31 01:00 UTC. Now: 2024-04-01 00:30 local (22:30 UTC).
    fijar_ahora_sqlite(utc(2024, 3, 31, 22, 30));
    insertar_dictado(base, "a", 10, utc(2024, 3, 30, 23, 30), "word.exe", "C:\\word.exe");  // 03-31 00:30 CET
    insertar_dictado(base, "b", 20, utc(2024, 3, 31, 21, 50), "word.exe", "");              // 03-31 23:50 CEST
    insertar_dictado(base, "c", 5, utc(2024, 3, 31, 22, 10), "notas.exe", "");              // 04-01 00:10 CEST
    insertar_dictado(base, "d", 7, utc(2024, 3, 29, 22, 59));                               // 03-29 23:59 CET
    insertar_dictado(base, "e", 1, utc(2024, 3, 27, 12));
    ASSERT_TRUE(anadir_palabra(base, "alfa").ok());

    Estadisticas e = calcular();
    EXPECT_EQ(e.por_dia, (std::vector<PalabrasDelDia>{
                             {"2024-03-27", 1}, {"2024-03-29", 7}, {"2024-03-31", 30}, {"2024-04-01", 5}}));
    EXPECT_EQ(e.palabras_hoy, 5);
    EXPECT_EQ(e.palabras_total, 43);
    EXPECT_EQ(e.dictados_total, 5);
    EXPECT_EQ(e.racha, 2);
    EXPECT_EQ(e.mejor_racha, 2);
    EXPECT_EQ(e.palabras_diccionario, 1);
    EXPECT_EQ(e.por_programa, (std::vector<ProgramaFrecuente>{{"word.exe", "C:\\word.exe", 2}, {"notas.exe", "", 1}}));
    EXPECT_EQ(e.hitos_siempre, (std::vector<std::uint64_t>{100, 500, 1000, 5000, 10000, 25000}));
    EXPECT_DOUBLE_EQ(e.avance_siempre, 43.0 / 100 / 5);

    auto r = estadisticas();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(volcar_json((*r)["por_dia"]),
              R"([["2024-03-27",1],["2024-03-29",7],["2024-03-31",30],["2024-04-01",5]])");
    EXPECT_EQ(volcar_json((*r)["por_programa"]), R"([["word.exe","C:\\word.exe",2],["notas.exe","",1]])");
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : r->items()) claves.push_back(clave);
    EXPECT_EQ(claves, (std::vector<std::string>{"palabras_hoy", "palabras_total", "dictados_total", "racha",
                                                "mejor_racha", "palabras_diccionario", "por_dia", "por_programa",
                                                "hitos_siempre", "avance_siempre"}));
}

TEST_F(Estadistica, OtonoYVentanaDe400Dias) {
    // Back to winter time at 2024-10-27 01:00 UTC: 02:30 local happens twice, both on the 27th.
    fijar_ahora_sqlite(utc(2024, 10, 27, 12));
    insertar_dictado(base, "antes", 1, utc(2024, 10, 27, 0, 30));    // 02:30 CEST
    insertar_dictado(base, "despues", 2, utc(2024, 10, 27, 1, 30));  // 02:30 CET
    insertar_dictado(base, "noche", 4, utc(2024, 10, 26, 22, 30));   // 00:30 CEST on the 27th
    const std::int64_t borde = utc(2024, 10, 27, 12) - 400 * 86400;
    insertar_dictado(base, "en el borde", 8, borde);
    insertar_dictado(base, "fuera", 16, borde - 1);
    auto por_dia = palabras_por_dia(base, 400);
    ASSERT_TRUE(por_dia.ok());
    EXPECT_EQ(*por_dia, (std::vector<PalabrasDelDia>{{"2023-09-23", 8}, {"2024-10-27", 7}}));
    EXPECT_EQ(*palabras_totales(base), 31) << "el total no tiene ventana";
}

TEST_F(Estadistica, RachaLargaTopaEnLaVentana) {
    fijar_ahora_sqlite(utc(2024, 6, 1, 13));
    for (int i = 0; i < 500; ++i) insertar_dictado(base, "x", 1, utc(2024, 6, 1, 12) - i * 86400LL);
    Estadisticas e = calcular();
    EXPECT_EQ(e.por_dia.size(), 400u);
    EXPECT_EQ(e.racha, 400);
    EXPECT_EQ(e.mejor_racha, 400);
    EXPECT_EQ(e.palabras_total, 500);
    EXPECT_EQ(e.hitos_siempre, (std::vector<std::uint64_t>{100, 500, 1000, 5000, 10000, 25000}));
    EXPECT_DOUBLE_EQ(e.avance_siempre, 0.2);
}

TEST(Racha, ActualYMejor) {
    using Dias = std::vector<std::string>;
    const Dias tres_previos = {"2024-05-01", "2024-05-28", "2024-05-29", "2024-05-30"};
    EXPECT_EQ(calcular_racha(tres_previos, "2024-05-31", "2024-05-30"), 3);
    Dias con_hoy = tres_previos;
    con_hoy.push_back("2024-05-31");
    EXPECT_EQ(calcular_racha(con_hoy, "2024-05-31", "2024-05-30"), 4);
    EXPECT_EQ(calcular_racha(tres_previos, "2024-06-01", "2024-05-31"), 0);
    EXPECT_EQ(calcular_racha({}, "2024-06-01", "2024-05-31"), 0);

    EXPECT_EQ(calcular_mejor_racha({"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"}), 4);
    EXPECT_EQ(calcular_mejor_racha({"2023-02-27", "2023-02-28", "2023-03-01"}), 3);
    EXPECT_EQ(calcular_mejor_racha({"2024-01-01", "2024-01-03", "2024-01-04", "2024-02-01"}), 2);
    EXPECT_EQ(calcular_mejor_racha({"2024-12-31", "2025-01-01"}), 2);
    EXPECT_EQ(calcular_mejor_racha({}), 0);
}

TEST(Hitos, FilasYAvance) {
    const std::vector<std::uint64_t> fila0 = {100, 500, 1000, 5000, 10000, 25000};
    const std::pair<std::int64_t, std::uint64_t> primeros[] = {
        {-3, 100},     {4999, 100},   {5000, 500},    {9999, 500},    {10000, 1000},   {24999, 1000},
        {25000, 5000}, {49999, 5000}, {50000, 10000}, {99999, 10000}, {100000, 25000}, {5000000, 25000}};
    for (auto [total, primero] : primeros) {
        auto h = hitos_para(total);
        ASSERT_EQ(h.size(), 6u);
        EXPECT_EQ(h[0], primero) << total;
    }
    const std::pair<std::int64_t, double> avances[] = {{0, 0.0},       {50, 0.1},      {99, 0.198},
                                                       {100, 0.0},     {1000, 0.4},    {7500, 0.5},
                                                       {1000000, 1.0}, {2000000, 1.0}, {-20, 0.0}};
    for (auto [total, avance] : avances) EXPECT_NEAR(avance_en_hitos(total, hitos_para(total)), avance, 1e-12) << total;
    EXPECT_EQ(avance_en_hitos(5, {100}), 0.0);
    EXPECT_DOUBLE_EQ(avance_en_hitos(5, {0, 10}), 0.5);
}
