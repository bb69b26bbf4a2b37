#include "plataforma/cripto.hpp"

#include "hex_prueba.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/aes_gcm.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(CriptoBcrypt, Sha256DaLosVectoresDeFips180) {
    auto c = crear_cripto();
    const struct {
        std::string entrada, resumen;
    } casos[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& caso : casos) EXPECT_EQ(hex(c->sha256(caso.entrada)), caso.resumen) << caso.entrada.size();
}

TEST(CriptoBcrypt, AleatorioDaLosBytesPedidosYNuncaLosMismos) {
    auto c = crear_cripto();
    auto cero = c->aleatorio(0);
    ASSERT_TRUE(cero) << cero.error();
    EXPECT_TRUE(cero->empty());
    std::set<std::string> vistos;
    for (int i = 0; i < 20; ++i) {
        auto r = c->aleatorio(32);
        ASSERT_TRUE(r) << r.error();
        ASSERT_EQ(r->size(), 32u);
        vistos.insert(*r);
    }
    EXPECT_EQ(vistos.size(), 20u);
}

// NIST's GCM test case 14 (AES-256, zero key and nonce, one zero block), then tampering of each piece.
TEST(AesGcmBcrypt, CifraComoElVectorDeNistYRechazaLoAlterado) {
    const std::string clave(32, '\0'), nonce(12, '\0'), claro(16, '\0');
    auto cifrado = detalle::cifrar_aes_gcm(clave, nonce, claro);
    ASSERT_TRUE(cifrado) << cifrado.error();
    EXPECT_EQ(hex(*cifrado), "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(detalle::descifrar_aes_gcm(clave, nonce, *cifrado), claro);

    const std::string texto = "token de acceso ñ ✓";
    std::string otra_clave = clave;
    otra_clave[0] = 1;
    auto c2 = detalle::cifrar_aes_gcm(otra_clave, nonce, texto);
    ASSERT_TRUE(c2);
    EXPECT_EQ(detalle::descifrar_aes_gcm(otra_clave, nonce, *c2), texto);
    for (const std::size_t i : {std::size_t{0}, c2->size() - 1}) {  // the text, then the tag
        std::string alterado = *c2;
        alterado[i] ^= 1;
        EXPECT_FALSE(detalle::descifrar_aes_gcm(otra_clave, nonce, alterado)) << i;
    }
    EXPECT_FALSE(detalle::descifrar_aes_gcm(clave, nonce, *c2));
    std::string otro_nonce = nonce;
    otro_nonce[11] = 1;
    EXPECT_FALSE(detalle::descifrar_aes_gcm(otra_clave, otro_nonce, *c2));
    EXPECT_FALSE(detalle::descifrar_aes_gcm(otra_clave, nonce, c2->substr(0, 15)));
    EXPECT_FALSE(detalle::cifrar_aes_gcm(clave.substr(1), nonce, texto));
}

}  // namespace
