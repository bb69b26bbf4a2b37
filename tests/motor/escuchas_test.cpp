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
    EXPECT_EQ(leer_respuesta_rescate(R"({"accion":"copiar"})"), RespuestaRescate::Copiar);
    EXPECT_EQ(leer_respuesta_rescate(R"({"accion":"cerrar"})"), RespuestaRescate::Cerrar);
    EXPECT_EQ(leer_respuesta_rescate("null"), RespuestaRescate::Cerrar);
    EXPECT_EQ(leer_respuesta_rescate(R"({"otra":"copiar"})"), RespuestaRescate::Copiar);
}

TEST(Escuchas, CorreccionLeeAccionYPalabraComoJson) {
    struct Caso {
        const char* carga;
        RespuestaCorreccion esperada;
    } casos[] = {
        {R"({"accion":"guardar","palabra":"Sibra"})", {AccionCorreccion::Guardar, "Sibra"}},
        {R"({"accion":"descartar","palabra":"guardar"})", {AccionCorreccion::Descartar, "guardar"}},
        {R"({"accion":"guardar","palabra":12})", {AccionCorreccion::Guardar, ""}},
        {R"({"accion":"GUARDAR","palabra":"x"})", {AccionCorreccion::Descartar, "x"}},
        {R"({"palabra":"a\"b\\c"})", {AccionCorreccion::Descartar, "a\"b\\c"}},
        {"no es json guardar", {AccionCorreccion::Descartar, ""}},
        {"null", {AccionCorreccion::Descartar, ""}},
    };
    for (const auto& c : casos) EXPECT_EQ(leer_respuesta_correccion(c.carga), c.esperada) << c.carga;
}

}  // namespace
