#include "motor/hilos_motor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

TEST(HilosMotor, CadaPeticionDaUnResultadoAunqueSuCuerpoFalle) {
    auto canal = crear_canal<ResultadoDictado>();
    HilosMotor hilos(
        [](Emisor<ResultadoDictado> e, BytesWav wav, std::vector<std::string> palabras, Tono tono) {
            if (tono == "FORMAL") throw std::runtime_error("roto");
            if (tono == "CASUAL") {
                e.enviar(RespuestaDictado{"ya"});
                throw std::runtime_error("después de enviar");
            }
            e.enviar(RespuestaDictado{tono + " " + std::to_string(wav.size()) + " " + palabras.at(0)});
        },
        nullptr, nullptr);
    ASSERT_TRUE(hilos.lanzar_dictado(canal.emisor, BytesWav(46), {"Sibra"}, "MEDIO").ok());
    auto r = canal.receptor.esperar(10s);
    ASSERT_TRUE(r.mensaje);
    EXPECT_EQ(*r.mensaje, ResultadoDictado(RespuestaDictado{"MEDIO 46 Sibra"}));

    ASSERT_TRUE(hilos.lanzar_dictado(canal.emisor, {}, {}, "FORMAL").ok());
    r = canal.receptor.esperar(10s);
    ASSERT_TRUE(r.mensaje);
    EXPECT_EQ(*r.mensaje, ResultadoDictado(ErrorDictado{ErrorDictado::Otro, "el dictado terminó de forma anormal"}));

    // Sent, then failed: that one result and no other.
    ASSERT_TRUE(hilos.lanzar_dictado(canal.emisor, {}, {}, "CASUAL").ok());
    r = canal.receptor.esperar(10s);
    ASSERT_TRUE(r.mensaje);
    EXPECT_EQ(*r.mensaje, ResultadoDictado(RespuestaDictado{"ya"}));
    canal.emisor = Emisor<ResultadoDictado>();
    r = canal.receptor.esperar(10s);  // ends once the threads' senders are gone
    EXPECT_FALSE(r.mensaje);
    EXPECT_TRUE(r.desconectado);
}

}  // namespace
