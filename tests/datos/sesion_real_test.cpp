#include "comun/base64.hpp"
#include "comun/json.hpp"
#include "datos/cuenta.hpp"
#include "datos/entorno_cuenta.hpp"
#include "datos/google.hpp"
#include "datos/servicio.hpp"

#include <sys/stat.h>

#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

json cuenta_de(Sesion& s) {
    auto r = comando::cuenta(s);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : json();
}

json resumen(const std::string& correo, bool hay_sesion, bool sin_red) {
    return json{{"correo", correo}, {"hay_sesion", hay_sesion}, {"sin_red", sin_red}};
}

json archivo_acceso(const CarpetaPrueba& c) {
    auto j = leer_json(leer_todo(c.archivo("acceso.json")));
    return j.ok() ? *j : json();
}

TEST_F(PruebaCuenta, AltaConSesionDejaAmbosAlmacenes) {
    auto r = comando::crear_cuenta(*sesion_, "  Luis \u00A0", "\tluis@prueba.test ", "clave-larga");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, json(true));
    const auto alta = servicio_.recibidas().back();
    EXPECT_EQ(alta.ruta, "/auth/v1/signup");
    EXPECT_EQ(alta.cuerpo, R"({"data":{"first_name":"Luis"},"email":"luis@prueba.test","password":"clave-larga"})");
    EXPECT_EQ(cuenta_de(*sesion_), resumen("luis@prueba.test", true, false));

    // acceso.json: exactly the two keys, compact, private to the user.
    const std::string texto = leer_todo(carpeta_.archivo("acceso.json"));
    EXPECT_EQ(texto.find(' '), std::string::npos);
    const json j = archivo_acceso(carpeta_);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_TRUE(j["acceso"].is_string());
    EXPECT_TRUE(entero_json(j["caduca"]).has_value());
    EXPECT_EQ(texto.rfind("{\"acceso\":", 0), 0u);
    struct stat st{};
    ASSERT_EQ(::stat(carpeta_.archivo("acceso.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(refresco_guardado().has_value());
}

TEST_F(PruebaCuenta, AltaPendienteDeConfirmarNoGuardaNada) {
    servicio_.fijar_confirmacion_pendiente(true);
    auto r = comando::crear_cuenta(*sesion_, "", "nuevo@prueba.test", "clave-larga");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, json(false));
    EXPECT_EQ(servicio_.recibidas().back().cuerpo,
              R"({"data":{"first_name":""},"email":"nuevo@prueba.test","password":"clave-larga"})");
    EXPECT_FALSE(refresco_guardado().has_value());
    EXPECT_FALSE(fs::exists(carpeta_.archivo("acceso.json")));
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", false, false));
    // Signing in before confirming gets the service's message with its advice.
    auto e = comando::entrar(*sesion_, "nuevo@prueba.test", "clave-larga");
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error(), "Email not confirmed\n      Revisa tu correo y confirma la cuenta.");
}

TEST_F(PruebaCuenta, EntrarRecortaElCorreoYNoLaContrasena) {
    auto r = comando::entrar(*sesion_, " \u3000" + correo_ + "\n", contrasena_);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, json(nullptr));
    const auto p = servicio_.recibidas().back();
    EXPECT_EQ(p.ruta, RUTA_PASSWORD);
    EXPECT_EQ(p.cuerpo, json({{"email", correo_}, {"password", contrasena_}}).dump());
    EXPECT_EQ(p.cabeceras.find("apikey")->second, servicio_.clave_anonima());
    EXPECT_EQ(cuenta_de(*sesion_), resumen(correo_, true, false));
    const auto cuenta = servicio_.recibidas().back();
    EXPECT_EQ(cuenta.ruta, "/functions/v1/account");
    EXPECT_EQ(cuenta.cabeceras.count("apikey"), 0u);
}

TEST_F(PruebaCuenta, MensajesDeFalloAlEntrar) {
    const std::string consejo =
        "\n      Si te registraste con Google, tu cuenta no tiene contraseña todavía."
        "\n      Ponte una en https://sitio.prueba/cuenta/recuperar y vuelve a intentarlo."
        "\n      Seguirás pudiendo entrar con Google igual que antes.";
    struct Caso {
        int estado;
        std::string cuerpo;
        std::string mensaje;
    } casos[] = {
        {400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
         "Invalid login credentials" + consejo},
        {422, R"({"msg":"User already registered"})",
         "User already registered\n      Ese correo ya tiene cuenta: entra en vez de crearla."},
        {400, R"({"error_description":null,"msg":"oculto"})", "no se pudo entrar"},
        {400, R"({"msg":""})", ""},
        {503, R"({"message":"mantenimiento"})", "mantenimiento"},
        {200, R"({"user":{}})", "la respuesta no trae access_token"},
        {200, R"({"access_token":"a"})", "la respuesta no trae refresh_token"},
    };
    for (const auto& c : casos) {
        servicio_.guionizar(RUTA_PASSWORD, {c.estado, c.cuerpo});
        auto r = comando::entrar(*sesion_, correo_, contrasena_);
        ASSERT_FALSE(r.ok()) << c.cuerpo;
        EXPECT_EQ(r.error(), c.mensaje) << c.cuerpo;
    }
    // The real service's refusal, and a wrong key.
    auto mala = comando::entrar(*sesion_, correo_, "otra");
    ASSERT_FALSE(mala.ok());
    EXPECT_EQ(mala.error(), "Invalid login credentials" + consejo);
    fijar_servicio({servicio_.url(), "otra-clave", "https://sitio.prueba/"});
    auto clave = comando::entrar(*sesion_, correo_, contrasena_);
    ASSERT_FALSE(clave.ok());
    EXPECT_EQ(clave.error(), "Invalid API key");
    EXPECT_FALSE(refresco_guardado().has_value());

    servicio_.parar();
    for (auto r :
         {comando::entrar(*sesion_, correo_, contrasena_), comando::crear_cuenta(*sesion_, "a", "b@c.d", "eeeeee")}) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "sin conexión");
    }
}

TEST_F(PruebaCuenta, RespuestasHostilesDanUnMensaje) {
    const std::string hondo = std::string(200000, '[') + std::string(200000, ']');
    const std::string enorme = R"({"access_token":")" + std::string(6 * 1024 * 1024, 'x') + R"("})";
    for (const std::string& cuerpo : {std::string("<html>caído</html>"), std::string(), hondo, enorme,
                                      std::string(R"({"access_token":["a"],"refresh_token":{"r":1}})"),
                                      std::string("{\"error_description\":\"\xff\xfe\"}"),
                                      std::string(R"({"access_token":"a","refresh_token":"r","expires_in":1e999})")}) {
        for (int estado : {200, 400}) {
            servicio_.guionizar(RUTA_PASSWORD, {estado, cuerpo});
            auto r = comando::entrar(*sesion_, correo_, contrasena_);
            EXPECT_FALSE(r.ok()) << cuerpo.substr(0, 60);
        }
    }
    servicio_.guionizar(RUTA_PASSWORD, {200, std::string(RESPUESTA_HTTP_MAXIMA + 10, ' ')});
    EXPECT_FALSE(comando::entrar(*sesion_, correo_, contrasena_).ok());
    EXPECT_FALSE(refresco_guardado().has_value());

    // Lifetimes at the integer limits: saved, the expiry held at the limit, and the next use still sound.
    const std::pair<std::string, std::int64_t> vidas[] = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", ahora_unix() + std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& [vida, caduca] : vidas) {
        servicio_.guionizar(RUTA_PASSWORD,
                            {200, R"({"access_token":"a1","refresh_token":"r1","expires_in":)" + vida + "}"});
        auto r = comando::entrar(*sesion_, correo_, contrasena_);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_NEAR(static_cast<double>(*entero_json(archivo_acceso(carpeta_)["caduca"])), static_cast<double>(caduca),
                    5.0);
        (void)sesion_->token_de_acceso(servicio_.clave_anonima());
    }
}

TEST_F(PruebaCuenta, ElTokenSeRenuevaSesentaSegundosAntesDeCaducar) {
    std::int64_t ahora = 1'800'000'000;
    sesion_ = std::make_unique<Sesion>([&] {
        auto e = partes_->entorno();
        e.reloj = [&ahora] { return ahora; };
        return e;
    }());
    servicio_.fijar_vida_tokens(61);
    entrar();
    const auto primero = sesion_->token_de_acceso(servicio_.clave_anonima());
    ASSERT_TRUE(primero.ok());
    EXPECT_EQ(servicio_.cuenta_de(RUTA_REFRESCO), 0);  // caduca = now + 61: still good

    ahora += 1;  // caduca = now + 60: counts as expired
    const auto segundo = sesion_->token_de_acceso(servicio_.clave_anonima());
    ASSERT_TRUE(segundo.ok()) << segundo.error();
    EXPECT_EQ(servicio_.cuenta_de(RUTA_REFRESCO), 1);
    EXPECT_NE(*segundo, *primero);
    // The refresh rotated the refresh token and rewrote the cache.
    EXPECT_EQ(*entero_json(archivo_acceso(carpeta_)["caduca"]), ahora + 61);
    EXPECT_EQ(*sesion_->token_de_acceso(servicio_.clave_anonima()), *segundo);
    EXPECT_EQ(servicio_.cuenta_de(RUTA_REFRESCO), 1);
}

TEST_F(PruebaCuenta, UnNuevoArranqueEncuentraLaSesion) {
    entrar();
    const auto token = sesion_->token_de_acceso(servicio_.clave_anonima());
    ASSERT_TRUE(token.ok());
    reiniciar();
    EXPECT_EQ(*sesion_->token_de_acceso(servicio_.clave_anonima()), *token);
    EXPECT_EQ(servicio_.cuenta_de(RUTA_REFRESCO), 0);
    EXPECT_EQ(cuenta_de(*sesion_), resumen(correo_, true, false));
}

TEST_F(PruebaCuenta, UnCacheIlegibleSeRenuevaYSeReescribe) {
    entrar();
    const std::string malos[] = {R"({"acceso":"token-en-claro","caduca":9999999999})",
                                 R"({"acceso":")" + a_base64("ajeno-protegido-por-otro") + R"(","caduca":9999999999})",
                                 R"({"acceso":5,"caduca":9999999999})",
                                 R"({"caduca":9999999999})",
                                 "no es json",
                                 ""};
    int refrescos = 0;
    for (const auto& malo : malos) {
        escribir_todo(carpeta_.archivo("acceso.json"), malo);
        auto t = sesion_->token_de_acceso(servicio_.clave_anonima());
        ASSERT_TRUE(t.ok()) << malo << ": " << t.error();
        EXPECT_EQ(servicio_.cuenta_de(RUTA_REFRESCO), ++refrescos) << malo;
        EXPECT_TRUE(archivo_acceso(carpeta_)["acceso"].is_string());
    }
}

TEST_F(PruebaCuenta, SinCarpetaSeEntraYCadaUsoRenueva) {
    sin_carpeta_usuario();
    entrar();
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(sesion_->token_de_acceso(servicio_.clave_anonima()).ok());
        EXPECT_EQ(servicio_.cuenta_de(RUTA_REFRESCO), i);
    }
    EXPECT_EQ(cuenta_de(*sesion_), resumen(correo_, true, false));
}

TEST_F(PruebaCuenta, CerrarSesionBorraAmbosAlmacenes) {
    entrar();
    ASSERT_TRUE(fs::exists(carpeta_.archivo("acceso.json")));
    EXPECT_EQ(*comando::cerrar_sesion(*sesion_), json(nullptr));
    EXPECT_FALSE(fs::exists(carpeta_.archivo("acceso.json")));
    EXPECT_FALSE(refresco_guardado().has_value());
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", false, false));
    auto t = sesion_->token_de_acceso(servicio_.clave_anonima());
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), "no has entrado en Sibra");
    EXPECT_EQ(*comando::cerrar_sesion(*sesion_), json(nullptr));  // already signed out
}

TEST_F(PruebaCuenta, CuentaSinRedOConRespuestasRaras) {
    entrar();
    servicio_.guionizar("/functions/v1/account", {401, R"({"msg":"Invalid JWT"})"});
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", true, false));
    servicio_.guionizar("/functions/v1/account", {200, "<html>"});
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", true, true));
    servicio_.guionizar("/functions/v1/account", {200, R"({"email":7})"});
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", true, false));
    // An expired cache and no network: signed in, offline; the session stays.
    escribir_todo(carpeta_.archivo("acceso.json"), "");
    servicio_.parar();
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", true, true));
    auto t = sesion_->token_de_acceso(servicio_.clave_anonima());
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), "sin conexión");
    EXPECT_TRUE(refresco_guardado().has_value());
}

TEST_F(PruebaCuenta, UnRefrescoRechazadoCierraLaSesion) {
    servicio_.fijar_vida_tokens(30);  // always within the 60-second margin
    entrar();
    const auto antes = refresco_guardado();
    // A reply without a new refresh token fails and keeps the old session.
    servicio_.guionizar(RUTA_REFRESCO, {200, R"({"access_token":"nuevo"})"});
    auto t = sesion_->token_de_acceso(servicio_.clave_anonima());
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), "la respuesta no trae refresh_token");
    EXPECT_EQ(refresco_guardado(), antes);
    int avisos = 0;
    sesion_->al_perder_sesion([&] { ++avisos; });
    // A time-out, a rate limit or a server error is no verdict on the token: the session stays.
    for (std::uint16_t estado : {408, 429, 500, 503}) {
        SCOPED_TRACE(estado);
        // Twice: the token asked for here, and the one the account summary asks for.
        servicio_.guionizar(RUTA_REFRESCO, {estado, R"({"message":"caído"})"}, 2);
        EXPECT_EQ(sesion_->token_de_acceso(servicio_.clave_anonima()).error(), "caído");
        EXPECT_EQ(refresco_guardado(), antes);
        EXPECT_EQ(cuenta_de(*sesion_), resumen("", true, true));
    }
    EXPECT_EQ(avisos, 0);
    // The service refuses the refresh token: the session is gone, the pages are told, the gate shows again.
    for (std::uint16_t estado : {400, 401, 403}) {
        SCOPED_TRACE(estado);
        if (estado != 400) entrar();
        servicio_.guionizar(RUTA_REFRESCO, {estado, R"({"error_description":"Invalid Refresh Token: Already Used"})"});
        t = sesion_->token_de_acceso(servicio_.clave_anonima());
        ASSERT_FALSE(t.ok());
        EXPECT_EQ(t.error(), "Invalid Refresh Token: Already Used");
        EXPECT_FALSE(refresco_guardado().has_value());
        EXPECT_FALSE(fs::exists(carpeta_.archivo("acceso.json")));
        EXPECT_EQ(cuenta_de(*sesion_), resumen("", false, false));
    }
    EXPECT_EQ(avisos, 3);
    // The account summary that meets the refusal itself already says signed out.
    entrar();
    servicio_.guionizar(RUTA_REFRESCO, {400, R"({"error_description":"Invalid Refresh Token: Already Used"})"});
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", false, false));
    EXPECT_EQ(avisos, 4);
}

TEST_F(PruebaCuenta, OchoHilosTrasCaducarGastanUnSoloRefresco) {
    servicio_.fijar_vida_tokens(30);
    entrar();
    servicio_.fijar_vida_tokens(3600);
    servicio_.retrasar(RUTA_REFRESCO, 300ms);  // they all arrive while the first one waits
    std::vector<Resultado<std::string>> resultados(8, fallo("sin empezar"));
    std::vector<std::thread> hilos;
    for (auto& r : resultados) hilos.emplace_back([&] { r = sesion_->token_de_acceso(servicio_.clave_anonima()); });
    for (auto& h : hilos) h.join();
    EXPECT_EQ(servicio_.cuenta_de(RUTA_REFRESCO), 1);
    for (const auto& r : resultados) {
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, *resultados[0]);
    }
    EXPECT_EQ(cuenta_de(*sesion_), resumen(correo_, true, false));
}

TEST_F(PruebaCuenta, CerrarSesionDuranteUnRefrescoLentoQuedaCerrada) {
    servicio_.fijar_vida_tokens(30);
    entrar();
    servicio_.retrasar(RUTA_REFRESCO, 1500ms);
    Resultado<std::string> durante = fallo("sin empezar");
    std::thread refresco([&] { durante = sesion_->token_de_acceso(servicio_.clave_anonima()); });
    ASSERT_TRUE(servicio_.esperar_peticiones(RUTA_REFRESCO, 1, 10s));
    sesion_->cerrar_sesion();  // does not wait for the refresh
    EXPECT_FALSE(refresco_guardado().has_value());
    refresco.join();
    ASSERT_FALSE(durante.ok());
    EXPECT_EQ(durante.error(), "no has entrado en Sibra");
    EXPECT_FALSE(refresco_guardado().has_value());
    EXPECT_FALSE(fs::exists(carpeta_.archivo("acceso.json")));
    EXPECT_EQ(cuenta_de(*sesion_), resumen("", false, false));
}

// Every secret that passed through the flows, searched for in every file left in the per-user folder.
TEST_F(PruebaCuenta, NingunSecretoQuedaEnClaroEnLosArchivos) {
    servicio_.fijar_vida_tokens(30);
    ASSERT_TRUE(comando::crear_cuenta(*sesion_, "Eva", "eva@prueba.test", "contrasena-de-eva").ok());
    entrar();
    ASSERT_TRUE(sesion_->token_de_acceso(servicio_.clave_anonima()).ok());
    servicio_.fijar_autorizar(ServicioPruebas::Autorizar::TokensEnFragmento);
    ASSERT_TRUE(comando::entrar_google(*sesion_).ok());
    ASSERT_TRUE(cuenta_de(*sesion_)["hay_sesion"].get<bool>());

    std::vector<std::string> secretos = servicio_.tokens_emitidos();
    secretos.push_back("contrasena-de-eva");
    secretos.push_back(contrasena_);
    ASSERT_GE(secretos.size(), 8u);
    int archivos = 0;
    for (const auto& e : fs::recursive_directory_iterator(carpeta_.raiz())) {
        if (!e.is_regular_file()) continue;
        ++archivos;
        const std::string contenido = leer_todo(e.path());
        for (const auto& s : secretos) {
            EXPECT_EQ(contenido.find(s), std::string::npos) << e.path() << " lleva " << s;
            EXPECT_EQ(contenido.find(a_base64(s)), std::string::npos) << e.path();
        }
    }
    EXPECT_GE(archivos, 1);
}

}  // namespace
