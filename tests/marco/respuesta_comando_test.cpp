// The one reply of a command call, with its size caps, against a page reply that records what it got.
#include "marco/aplicacion.hpp"

#include <gtest/gtest.h>

namespace {

struct Recibido {
    bool resuelto = false;
    std::string texto;
};

class PaginaAnotada final : public RespuestaPagina {
public:
    explicit PaginaAnotada(Recibido& r) : r_(r) {}
    void resolver(const std::string& texto) override { r_ = {true, texto}; }
    void rechazar(const std::string& mensaje) override { r_ = {false, mensaje}; }

private:
    Recibido& r_;
};

Recibido responder(bool bien, std::string texto) {
    Recibido r;
    {
        marco::RespuestaComando respuesta([](std::function<void()> t) { t(); }, std::make_unique<PaginaAnotada>(r));
        if (bien) respuesta.exito(std::move(texto));
        else respuesta.error(std::move(texto));
    }
    return r;
}

}  // namespace

TEST(RespuestaComando, LasRespuestasYLosErroresGrandesNoLleganEnterosALaPagina) {
    const std::string tope(marco::TOPE_RESPUESTA_COMANDO - 2, 'a');
    Recibido r = responder(true, "\"" + tope + "\"");
    EXPECT_TRUE(r.resuelto);
    EXPECT_EQ(r.texto.size(), marco::TOPE_RESPUESTA_COMANDO);

    r = responder(true, "\"" + tope + "a\"");
    EXPECT_FALSE(r.resuelto);
    EXPECT_EQ(r.texto, marco::RESPUESTA_DEMASIADO_GRANDE);

    r = responder(false, "falló");
    EXPECT_EQ(r.texto, "falló");
    r = responder(false, std::string(100000, 'e'));
    EXPECT_FALSE(r.resuelto);
    EXPECT_LT(r.texto.size(), marco::TOPE_MENSAJE_ERROR + 32);
    EXPECT_NE(r.texto.find("(100000 bytes)"), std::string::npos) << r.texto.substr(r.texto.size() - 40);
}
