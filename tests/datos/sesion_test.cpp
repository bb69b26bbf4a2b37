#include "datos/sesion.hpp"

#include "datos/cuenta.hpp"
#include "datos/google.hpp"
#include "datos/servicio.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::int64_t AHORA = 1'700'000'000;
constexpr std::int64_t MAXIMO = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MINIMO = std::numeric_limits<std::int64_t>::min();

TEST(LeerTokens, RespuestasCorrectasDanLaCaducidad) {
    struct Caso {
        const char* cuerpo;
        std::int64_t caduca;
    } casos[] = {
        {R"({"access_token":"a","refresh_token":"r","expires_in":120})", AHORA + 120},
        {R"({"access_token":"a","refresh_token":"r"})", AHORA + 3600},
        {R"({"access_token":"a","refresh_token":"r","expires_in":3599.5})", AHORA + 3600},
        {R"({"access_token":"a","refresh_token":"r","expires_in":3e2})", AHORA + 3600},
        {R"({"access_token":"a","refresh_token":"r","expires_in":"60"})", AHORA + 3600},
        {R"({"access_token":"a","refresh_token":"r","expires_in":null})", AHORA + 3600},
        {R"({"access_token":"a","refresh_token":"r","expires_in":-10})", AHORA - 10},
        {R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775807})", MAXIMO},
        {R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775808})", AHORA + 3600},
        {R"({"access_token":"a","refresh_token":"r","expires_in":-9223372036854775808})", AHORA + MINIMO},
    };
    for (const auto& c : casos) {
        auto t = leer_tokens(200, c.cuerpo, AHORA);
        ASSERT_TRUE(t.ok()) << c.cuerpo << ": " << t.error();
        EXPECT_EQ(t->acceso, "a");
        EXPECT_EQ(t->refresco, "r");
        EXPECT_EQ(t->caduca, c.caduca) << c.cuerpo;
    }
    // Saturates at both ends instead of overflowing.
    EXPECT_EQ(
        leer_tokens(200, R"({"access_token":"a","refresh_token":"r","expires_in":-9223372036854775808})", -5)->caduca,
        MINIMO);
}

TEST(LeerTokens, FallosDanSuTexto) {
    struct Caso {
        std::uint16_t estado;
        const char* cuerpo;
        const char* mensaje;
    } casos[] = {
        {200, R"({"refresh_token":"r"})", "la respuesta no trae access_token"},
        {200, R"({"access_token":5,"refresh_token":"r"})", "la respuesta no trae access_token"},
        {200, R"({"access_token":"a"})", "la respuesta no trae refresh_token"},
        {200, R"([1,2])", "la respuesta no trae access_token"},
        {400, R"({"error_description":"Invalid login credentials","msg":"otro"})", "Invalid login credentials"},
        {400, R"({"error_description":null,"msg":"texto"})", "no se pudo entrar"},
        {422, R"({"msg":""})", ""},
        {500, R"({"message":"caído"})", "caído"},
        {401, R"({"otra":"cosa"})", "no se pudo entrar"},
        {401, R"("texto suelto")", "no se pudo entrar"},
    };
    for (const auto& c : casos) {
        auto t = leer_tokens(c.estado, c.cuerpo, AHORA);
        ASSERT_FALSE(t.ok()) << c.cuerpo;
        EXPECT_EQ(t.error(), c.mensaje) << c.cuerpo;
    }
    // The service's text is quoted as an excerpt: a megabyte of it must not fill a message.
    auto largo = leer_tokens(400, R"({"msg":")" + std::string(1 << 20, 'm') + "\"}", AHORA);
    EXPECT_EQ(largo.error(), std::string(300, 'm') + "… (1048576 bytes)");
}

TEST(LeerTokens, CuerpoQueNoEsJsonDaElTextoDelAnalizador) {
    const std::string hondo(100000, '[');
    for (const std::string& cuerpo : {std::string(), std::string("<html>"), hondo, std::string("{\"a\":\xff}"),
                                      std::string(R"({"access_token":"a","refresh_token":"r","expires_in":1e400})")}) {
        for (std::uint16_t estado : {200, 400}) {
            auto t = leer_tokens(estado, cuerpo, AHORA);
            ASSERT_FALSE(t.ok());
            EXPECT_FALSE(t.error().empty());
            EXPECT_NE(t.error(), "no se pudo entrar");
        }
    }
}

TEST(RespuestaTokens, DistingueConfirmacionPendienteDeFallo) {
    auto con = respuesta_tokens(200, R"({"access_token":"a","refresh_token":"r"})", AHORA);
    ASSERT_TRUE(con.ok());
    ASSERT_TRUE(con->has_value());
    EXPECT_EQ((*con)->acceso, "a");
    for (const char* pendiente : {R"({"id":"u1","email":"x@y.z"})", ""}) {
        auto r = respuesta_tokens(200, pendiente, AHORA);
        ASSERT_TRUE(r.ok());
        EXPECT_FALSE(r->has_value());
    }
    auto error = respuesta_tokens(422, R"({"msg":"User already registered"})", AHORA);
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error(), "User already registered");
}

TEST(TraducirErrorCuenta, AnadeConsejoAlPrimerTextoQueEncuentra) {
    fijar_servicio({"http://127.0.0.1:1", "clave", "https://sitio.prueba/"});
    EXPECT_EQ(traducir_error_cuenta("Invalid login credentials"),
              "Invalid login credentials\n      Si te registraste con Google, tu cuenta no tiene contraseña todavía."
              "\n      Ponte una en https://sitio.prueba/cuenta/recuperar y vuelve a intentarlo."
              "\n      Seguirás pudiendo entrar con Google igual que antes.");
    EXPECT_EQ(
        traducir_error_cuenta("User already registered; Email not confirmed"),
        "User already registered; Email not confirmed\n      Ese correo ya tiene cuenta: entra en vez de crearla.");
    EXPECT_EQ(traducir_error_cuenta("Email not confirmed"),
              "Email not confirmed\n      Revisa tu correo y confirma la cuenta.");
    EXPECT_EQ(traducir_error_cuenta("invalid login credentials"), "invalid login credentials");
    EXPECT_EQ(traducir_error_cuenta("sin conexión"), "sin conexión");
}

TEST(LeerPeticionNavegador, TablaDeLineas) {
    using Tipo = RespuestaNavegador::Tipo;
    const std::string ruta = "/Xy_9";
    struct Caso {
        std::string linea;
        Tipo tipo;
        std::string texto;
        std::int64_t expira_en;
    } casos[] = {
        {"GET /Xy_9?code=abc%2B HTTP/1.1\r\n", Tipo::Codigo, "abc%2B", 0},
        {"GET /Xy_9?error=access_denied&error_description=Acceso+denegado HTTP/1.1", Tipo::Fallo, "Acceso denegado", 0},
        {"GET /Xy_9?access_token=a&refresh_token=b HTTP/1.1", Tipo::Tokens, "", 3600},
        {"GET /Xy_9?access_token=a&refresh_token=b&expires_in=-5 HTTP/1.1", Tipo::Tokens, "", -5},
        {"GET /Xy_9?access_token=a&refresh_token=b&expires_in=9x HTTP/1.1", Tipo::Tokens, "", 3600},
        {"GET /Xy_9?access_token=a&refresh_token=b&expires_in=99999999999999999999 HTTP/1.1", Tipo::Tokens, "", 3600},
        {"GET /Xy_9?access_token=a&refresh_token=b&expires_in=-9223372036854775808 HTTP/1.1", Tipo::Tokens, "", MINIMO},
        {"GET /Xy_9?access_token=a&refresh_token=b&expires_in=+ HTTP/1.1", Tipo::Tokens, "", 3600},
        {"GET /Xy_9?access_token=a&code=c HTTP/1.1", Tipo::Codigo, "c", 0},
        {"GET /Xy_9?code=&access_token=a&refresh_token=b HTTP/1.1", Tipo::Tokens, "", 3600},
        {"GET /Xy_9 HTTP/1.1", Tipo::SinDatos, "", 0},
        {"GET /Xy_9?x=1 HTTP/1.1", Tipo::SinDatos, "", 0},
        {"GET /Xy_9?error= HTTP/1.1", Tipo::Fallo, "", 0},
        {"GET /favicon.ico HTTP/1.1", Tipo::Ignorada, "", 0},
        {"", Tipo::Ignorada, "", 0},
        // Without this sign-in's value in the path the request is not the service's return.
        {"GET /?code=z HTTP/1.1", Tipo::Ignorada, "", 0},
        {"GET / HTTP/1.1", Tipo::Ignorada, "", 0},
        {"GET /Xy_9x?code=z HTTP/1.1", Tipo::Ignorada, "", 0},
        {"GET /otra/Xy_9?code=z HTTP/1.1", Tipo::Ignorada, "", 0},
    };
    for (const auto& c : casos) {
        const auto r = leer_peticion_navegador(c.linea, ruta);
        EXPECT_EQ(r.tipo, c.tipo) << c.linea;
        if (c.tipo == Tipo::Codigo || c.tipo == Tipo::Fallo) {
            EXPECT_EQ(r.texto, c.texto) << c.linea;
        }
        if (c.tipo == Tipo::Tokens) {
            EXPECT_EQ(r.acceso, "a");
            EXPECT_EQ(r.refresco, "b");
            EXPECT_EQ(r.expira_en, c.expira_en) << c.linea;
        }
    }
}

TEST(Paginas, BytesDeLasRespuestas) {
    EXPECT_EQ(PAGINA_YA_ESTA.size(), 393u);
    EXPECT_NE(PAGINA_PUENTE.find("location.replace(location.pathname+'?'+location.hash.slice(1))"), std::string::npos);
}

}  // namespace
