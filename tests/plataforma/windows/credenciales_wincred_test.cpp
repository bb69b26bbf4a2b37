#include "plataforma/credenciales.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <gtest/gtest.h>
#include <wincred.h>

#include <random>

namespace {

// A key of this run only: test processes share the wine prefix's store.
std::string clave_unica() {
    return "prueba-" + std::to_string(std::random_device{}()) + "-" + std::to_string(GetCurrentProcessId());
}

TEST(CredencialesWincred, EscribeLeeReemplazaYBorraUnaEntrada) {
    auto c = crear_credenciales();
    const std::string clave = clave_unica();
    auto nada = c->leer(clave);
    ASSERT_TRUE(nada) << nada.error();
    EXPECT_FALSE(nada->has_value());

    ASSERT_TRUE(c->guardar(clave, "primero ñ ✓"));
    auto leido = c->leer(clave);
    ASSERT_TRUE(leido) << leido.error();
    EXPECT_EQ(leido->value_or("?"), "primero ñ ✓");

    ASSERT_TRUE(c->guardar(clave, std::string(2000, 'x')));
    EXPECT_EQ(c->leer(clave)->value_or("?"), std::string(2000, 'x'));

    // The entry as another program sees it in the Credential Manager.
    CREDENTIALW* crudo = nullptr;
    const std::wstring destino = detalle::a_ancho("Sibra/" + clave);
    ASSERT_TRUE(CredReadW(destino.c_str(), CRED_TYPE_GENERIC, 0, &crudo));
    EXPECT_EQ(std::wstring(crudo->UserName), L"sibra");
    EXPECT_EQ(crudo->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_EQ(crudo->CredentialBlobSize, 2000u);
    CredFree(crudo);

    ASSERT_TRUE(c->borrar(clave));
    EXPECT_FALSE(c->leer(clave)->has_value());
    auto otra_vez = c->borrar(clave);
    ASSERT_FALSE(otra_vez);
    EXPECT_NE(otra_vez.error().find("1168"), std::string::npos) << otra_vez.error();
}

TEST(CredencialesWincred, UnaEntradaQueNoEsTextoCuentaComoAusente) {
    const std::string clave = clave_unica();
    std::wstring destino = detalle::a_ancho("Sibra/" + clave);
    unsigned char bytes[] = {0xff, 0xfe, 0x00, 0x41};
    CREDENTIALW c{};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = destino.data();
    c.CredentialBlobSize = sizeof bytes;
    c.CredentialBlob = bytes;
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    ASSERT_TRUE(CredWriteW(&c, 0));
    auto leido = crear_credenciales()->leer(clave);
    ASSERT_TRUE(leido) << leido.error();
    EXPECT_FALSE(leido->has_value());
    CredDeleteW(destino.c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace
