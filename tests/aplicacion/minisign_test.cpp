#include "aplicacion/minisign.hpp"

#include "apoyo/minisign_prueba.hpp"
#include "comun/base64.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/firmas.hpp"

#include <gtest/gtest.h>

namespace {

// Replaces the first occurrence of `de` in line `n` (0-based) of a signature file.
std::string cambiar_linea(std::string firma, int n, const std::string& nueva) {
    std::size_t inicio = 0;
    for (int i = 0; i < n; ++i) inicio = firma.find('\n', inicio) + 1;
    std::size_t fin = firma.find('\n', inicio);
    return firma.replace(inicio, fin - inicio, nueva);
}

TEST(Minisign, AceptaSoloLaFirmaIntegraDeLaClaveConfigurada) {
    ClavesMinisign claves, otras;
    const std::string paquete = "contenido del ejecutable\n\x01\x02";
    const std::string buena = claves.firmar(paquete);
    const std::string legado = claves.firmar(paquete, true);
    // The trusted comment is covered by the global signature: changing it must be caught.
    const std::string comentario_cambiado = cambiar_linea(buena, 2, "trusted comment: otro");

    auto firmas = crear_firmas();
    struct Caso {
        const char* nombre;
        std::string clave;
        std::string firma;
        std::string contenido;
        const char* error;  // nullptr: verifies
    } casos[] = {
        {"prehash", claves.clave_base64(), buena, paquete, nullptr},
        {"firma en base64", claves.clave_base64(), a_base64(buena), paquete, nullptr},
        {"clave como texto", claves.clave_texto(), buena, paquete, nullptr},
        {"legado", claves.clave_base64(), legado, paquete, nullptr},
        {"contenido cambiado", claves.clave_base64(), buena, paquete + "x", "la firma del paquete no es válida"},
        {"legado cambiado", claves.clave_base64(), legado, "X" + paquete, "la firma del paquete no es válida"},
        {"otra clave", otras.clave_base64(), buena, paquete, "la firma del paquete es de otra clave"},
        {"comentario cambiado", claves.clave_base64(), comentario_cambiado, paquete,
         "el comentario firmado del paquete no es válido"},
        {"firma rota", claves.clave_base64(), "no es una firma", paquete, "la firma del paquete no se puede leer"},
        {"firma vacía", claves.clave_base64(), "", paquete, "la firma del paquete no se puede leer"},
        {"clave rota", "Zm9v", buena, paquete, "la clave de actualización no es válida"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto r = verificar_minisign(*firmas, c.clave, c.firma, c.contenido);
        if (c.error == nullptr) {
            EXPECT_TRUE(r.ok()) << r.error();
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(Base64, IdaYVueltaYRechazoDeLoQueNoLoEs) {
    for (const std::string& s : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                 std::string("abcd"), std::string("\0\xff\x10", 3)})
        EXPECT_EQ(de_base64(a_base64(s)), s);
    EXPECT_EQ(a_base64("ab"), "YWI=");
    for (const char* malo : {"YWI", "YW=I", "Y===", "YWI=\n", "YW I=", "=YWI"}) EXPECT_FALSE(de_base64(malo)) << malo;
}

}  // namespace
