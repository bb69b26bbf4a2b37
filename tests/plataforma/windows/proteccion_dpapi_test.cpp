#include "plataforma/proteccion.hpp"

#include "plataforma/credenciales.hpp"
#include "plataforma/fabrica.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ProteccionDpapi, DevuelveLoProtegidoYNadaDeLoQueNoLoEsta) {
    auto credenciales = crear_credenciales();
    auto p = crear_proteccion(*credenciales);
    for (const std::string& claro :
         {std::string("eyJhbGciOi.token-de-acceso ✓"), std::string(), std::string(5000, '\0')}) {
        auto protegido = p->proteger(claro);
        ASSERT_TRUE(protegido) << protegido.error();
        EXPECT_EQ(protegido->find("token-de-acceso"), std::string::npos);
        EXPECT_EQ(p->desproteger(*protegido), claro) << claro.size();
    }
    // A token kept in the clear, or bytes that never came from the call, are not a protected value.
    EXPECT_FALSE(p->desproteger("eyJhbGciOi.token-de-acceso"));
    EXPECT_FALSE(p->desproteger(""));
    auto protegido = p->proteger("x");
    ASSERT_TRUE(protegido);
    EXPECT_FALSE(p->desproteger(protegido->substr(0, protegido->size() / 2)));
}

}  // namespace
