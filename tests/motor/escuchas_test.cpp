#include "motor/escuchas.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Escuchas, BotonSoloConfirmaConOkEntreComillas) {
    struct Caso {
        const char* carga;
        EventoAtajo::Tipo esperado;
    } casos[] = {
        {R"({"boton":"ok"})", EventoAtajo::Ok},
        {R"({"boton":"no"})", EventoAtajo::Cancelar},
        {R"({"boton":"OK"})", EventoAtajo::Cancelar},
        {"null", EventoAtajo::Cancelar},
        {"", EventoAtajo::Cancelar},
        {R"({"boton":"ok ya"})", EventoAtajo::Cancelar},
    };
    for (const auto& c : casos) EXPECT_EQ(leer_boton(c.carga).tipo, c.esperado) << c.carga;
}

TEST(Escuchas, RescateBuscaCopiarEnCualquierParte) {
    EXPECT_EQ(leer_respuesta_rescate(R"({"accion":"copiar"})"), "copiar");
    EXPECT_EQ(leer_respuesta_rescate(R"({"accion":"cerrar"})"), "cerrar");
    EXPECT_EQ(leer_respuesta_rescate("null"), "cerrar");
    EXPECT_EQ(leer_respuesta_rescate(R"({"otra":"copiar"})"), "copiar");
}

TEST(Escuchas, CorreccionLeeAccionYPalabraComoJson) {
    struct Caso {
        const char* carga;
        RespuestaCorreccion esperada;
    } casos[] = {
        {R"({"accion":"guardar","palabra":"Sibra"})", {"guardar", "Sibra"}},
        {R"({"accion":"descartar","palabra":"guardar"})", {"descartar", "guardar"}},
        {R"({"accion":"guardar","palabra":12})", {"guardar", ""}},
        {R"({"accion":"GUARDAR","palabra":"x"})", {"descartar", "x"}},
        {R"({"palabra":"a\"b\\c"})", {"descartar", "a\"b\\c"}},
        {"no es json guardar", {"descartar", ""}},
        {"null", {"descartar", ""}},
    };
    for (const auto& c : casos) EXPECT_EQ(leer_respuesta_correccion(c.carga), c.esperada) << c.carga;
}

}  // namespace
