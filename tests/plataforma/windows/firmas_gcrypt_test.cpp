#include "plataforma/firmas.hpp"

#include "aplicacion/minisign.hpp"
#include "comun/base64.hpp"
#include "hex_prueba.hpp"
#include "plataforma/fabrica.hpp"

#include <gtest/gtest.h>

namespace {

TEST(FirmasGcrypt, Blake2bDaLosVectoresDeRfc7693) {
    auto f = crear_firmas();
    EXPECT_EQ(hex(f->blake2b_512("abc")),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    EXPECT_EQ(hex(f->blake2b_512("")),
              "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
              "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
}

// RFC 8032's tests 1 and 2, then each piece altered by one bit.
TEST(FirmasGcrypt, Ed25519AceptaLosVectoresDeRfc8032YRechazaLoAlterado) {
    auto f = crear_firmas();
    const struct {
        std::string clave, mensaje, firma;
    } casos[] = {
        {bytes("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), "",
         bytes("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5"
               "f0595bbe24655141438e7a100b")},
        {bytes("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), bytes("72"),
         bytes(
             "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eae"
             "b4302aeeb00d291612bb0c00")},
    };
    for (const auto& c : casos) {
        EXPECT_TRUE(f->verificar_ed25519(c.clave, c.mensaje, c.firma));
        EXPECT_FALSE(f->verificar_ed25519(c.clave, c.mensaje + "x", c.firma));
        for (const std::size_t i : {std::size_t{0}, std::size_t{40}, std::size_t{63}}) {
            std::string firma = c.firma;
            firma[i] ^= 1;
            EXPECT_FALSE(f->verificar_ed25519(c.clave, c.mensaje, firma)) << i;
        }
        std::string clave = c.clave;
        clave[5] ^= 1;
        EXPECT_FALSE(f->verificar_ed25519(clave, c.mensaje, c.firma));
        EXPECT_FALSE(f->verificar_ed25519(c.clave.substr(1), c.mensaje, c.firma));
        EXPECT_FALSE(f->verificar_ed25519(c.clave, c.mensaje, c.firma + "x"));
    }
    EXPECT_FALSE(f->verificar_ed25519(casos[0].clave, casos[1].mensaje, casos[1].firma));
}

// Made with `minisign -G -W`, then `minisign -S` (prehashed) and `minisign -S -l` (legacy) of PAQUETE.
constexpr char PAQUETE_BYTES[] = "paquete de prueba\0\x01\xff fin\n";
const std::string PAQUETE(PAQUETE_BYTES, sizeof PAQUETE_BYTES - 1);
constexpr const char* CLAVE = R"(untrusted comment: minisign public key DD5B7D6D61736D09
RWQJbXNhbX1b3blREAda3nC/b5SfEHaDR/MUFemJetZaxUodpVhpNZB5
)";
constexpr const char* FIRMA_ED = R"(untrusted comment: signature from minisign secret key
RUQJbXNhbX1b3cK6xaggh+Wo2giGdN8hg+J9+5GJroJH35JabuMd5QA+IJadcnCchynFhH/8fHpakCefAt8Un4Lmz+5r60LsYwM=
trusted comment: sibra 1.0.6 windows-x86_64
a3RpzPc9McHbxs8hdSPcOehP9deMYkuEUOTwvRfD+euTla5OzpY8Tz+5AHgCO1Bighk5WtNnNQlEIfxHmX+IDg==
)";
constexpr const char* FIRMA_LEGADO = R"(untrusted comment: signature from minisign secret key
RWQJbXNhbX1b3edtu+SaLAb4RsCBKOQ+dfIwrbHfNLUqNA4vomePJv7LHruRbdMmtDyG6UkaymB08GvWrBYi0/vtUYUVDQPFqAU=
trusted comment: legado
vZuQPnPIXa1knoLO9wPrKbVbcbXn9eB/KbqtTlhJQyXlKl2Cuqzt6EHIHzy1DO6U3HNl07QamU23K9fLGX+UBA==
)";
// Another key made the same way, with the first key's id put in: only the signature check can tell.
std::string clave_ajena_con_el_mismo_id() {
    auto propia = de_base64("RWQJbXNhbX1b3blREAda3nC/b5SfEHaDR/MUFemJetZaxUodpVhpNZB5");
    auto ajena = de_base64("RWTJLn3Uq2etb+OO30ISrZa5PoG4I5xdt6k7QtOqUmZLpEgPntXqtWFJ");
    return "untrusted comment: otra\n" + a_base64(propia->substr(0, 10) + ajena->substr(10)) + "\n";
}

TEST(FirmasGcrypt, VerificaFirmasDeMinisignYRechazaLasQueNoCasan) {
    auto f = crear_firmas();
    EXPECT_TRUE(verificar_minisign(*f, CLAVE, FIRMA_ED, PAQUETE));
    EXPECT_TRUE(verificar_minisign(*f, a_base64(CLAVE), a_base64(FIRMA_LEGADO), PAQUETE));

    std::string otro = PAQUETE;
    otro.back() = '!';
    const std::string comentario_cambiado = [] {
        std::string s = FIRMA_ED;
        s.replace(s.find("1.0.6"), 5, "9.9.9");
        return s;
    }();
    const struct {
        const char* caso;
        std::string clave, firma, contenido, error;
    } rechazos[] = {
        {"otro contenido", CLAVE, FIRMA_ED, otro, "la firma del paquete no es válida"},
        {"otro contenido, legado", CLAVE, FIRMA_LEGADO, otro, "la firma del paquete no es válida"},
        {"comentario cambiado", CLAVE, comentario_cambiado, PAQUETE, "el comentario firmado del paquete no es válido"},
        {"otra clave, mismo id", clave_ajena_con_el_mismo_id(), FIRMA_ED, PAQUETE, "la firma del paquete no es válida"},
    };
    for (const auto& r : rechazos) {
        auto hecho = verificar_minisign(*f, r.clave, r.firma, r.contenido);
        ASSERT_FALSE(hecho) << r.caso;
        EXPECT_EQ(hecho.error(), r.error) << r.caso;
    }
}

}  // namespace
