#include "plataforma/http.hpp"

#include "comun/json.hpp"
#include "plataforma/fabrica.hpp"
#include "sockets_prueba.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// The native test back end that scripts/carril-windows starts: its address, anonymous key and user.
struct ServicioNativo {
    std::string url, clave, correo, contrasena;
};

std::optional<ServicioNativo> servicio_nativo() {
    const char* url = std::getenv("SIBRA_SERVICIO_PRUEBAS");
    const char* clave = std::getenv("SIBRA_SERVICIO_PRUEBAS_CLAVE");
    const char* usuario = std::getenv("SIBRA_SERVICIO_PRUEBAS_USUARIO");
    if (!url || !clave || !usuario) return std::nullopt;
    const std::string u = usuario;
    const auto dos_puntos = u.find(':');
    return ServicioNativo{url, clave, u.substr(0, dos_puntos), u.substr(dos_puntos + 1)};
}

#define SERVICIO_O_FALLA(s)                                                                                        \
    const auto s##_opcional = servicio_nativo();                                                                   \
    ASSERT_TRUE(s##_opcional) << "sin SIBRA_SERVICIO_PRUEBAS*: estas pruebas corren desde scripts/carril-windows"; \
    const ServicioNativo& s = *s##_opcional

std::unique_ptr<ClienteHttp> cliente(std::chrono::milliseconds limite = 10s) {
    auto c = crear_fabrica_http()->cliente(limite);
    EXPECT_TRUE(c) << (c ? "" : c.error());
    return c ? std::move(c).valor() : nullptr;
}

PeticionHttp peticion_contrasena(const ServicioNativo& s, const std::string& contrasena) {
    PeticionHttp p;
    p.metodo = "POST";
    p.url = s.url + "/auth/v1/token?grant_type=password";
    p.cabeceras = {{"apikey", s.clave}};
    p.cuerpo = volcar_json(json{{"email", s.correo}, {"password", contrasena}});
    p.tipo_cuerpo = "application/json";
    return p;
}

std::string token_de_acceso(const ServicioNativo& s) {
    auto r = cliente()->enviar(peticion_contrasena(s, s.contrasena));
    if (!r || r->estado != 200) return {};
    auto j = leer_json(r->cuerpo);
    return j && j->contains("access_token") ? (*j)["access_token"].get<std::string>() : std::string();
}

TEST(HttpWinhttp, ElServicioContestaConSuEstadoYSuCuerpo) {
    SERVICIO_O_FALLA(s);
    const std::string token = token_de_acceso(s);
    ASSERT_FALSE(token.empty());
    PeticionHttp cuenta;
    cuenta.url = s.url + "/functions/v1/account";
    PeticionHttp cuenta_con_token = cuenta;
    cuenta_con_token.cabeceras = {{"Authorization", "Bearer " + token}};
    PeticionHttp paquete, manifiesto;
    paquete.url = s.url + "/descargas/no-existe.exe";
    manifiesto.url = s.url + "/descargas/latest.json";
    const struct {
        const char* caso;
        PeticionHttp peticion;
        std::uint16_t estado;
        std::string en_el_cuerpo;
    } casos[] = {
        {"contraseña equivocada", peticion_contrasena(s, "otra"), 400, "error_description"},
        {"cuenta sin token", cuenta, 401, "Invalid JWT"},
        {"cuenta con token", cuenta_con_token, 200, "\"email\":\"" + s.correo + "\""},
        {"paquete que no existe", paquete, 404, "no existe"},
        {"sin actualización", manifiesto, 204, ""},
    };
    auto c = cliente();
    for (const auto& caso : casos) {
        auto r = c->enviar(caso.peticion);
        ASSERT_TRUE(r) << caso.caso << ": " << r.error();
        EXPECT_EQ(r->estado, caso.estado) << caso.caso;
        EXPECT_NE(r->cuerpo.find(caso.en_el_cuerpo), std::string::npos) << caso.caso << ": " << r->cuerpo;
        if (caso.en_el_cuerpo.empty()) {
            EXPECT_EQ(r->cuerpo, "") << caso.caso;
        }
    }
}

TEST(HttpWinhttp, ElServicioLeeLasPartesDeUnCuerpoMultipart) {
    SERVICIO_O_FALLA(s);
    const std::string token = token_de_acceso(s);
    ASSERT_FALSE(token.empty());
    // Bytes that a careless encoder would break: NUL, CR LF followed by dashes, non-ASCII.
    std::string audio = std::string("RIFF\0\0\0\0WAVE", 12) + "\r\n--\r\n------\r\n" + std::string(70000, '\x80');
    PeticionHttp p;
    p.metodo = "POST";
    p.url = s.url + "/functions/v1/dictate";
    p.cabeceras = {{"Authorization", "Bearer " + token}};
    p.partes = {{"audio", audio, "dictado.wav", "audio/wav"},
                {"config", R"({"dictionary":["año","ünico"],"tone":"MEDIO"})", "", ""}};
    auto r = cliente()->enviar(p);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->estado, 200) << r->cuerpo;
    EXPECT_EQ(r->cuerpo, R"({"cleanText":"Hola, mundo.","rawText":"hola mundo"})");

    // The same form with a file name on the text part: the back end sees it and refuses.
    p.partes[1].archivo = "config.json";
    r = cliente()->enviar(p);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->estado, 400) << r->cuerpo;
}

// A server that answers with `bytes` after reading the request's head, then closes.
ServidorCrudo::Atender contesta(std::string bytes) {
    return [bytes](SOCKET s, const std::atomic<bool>&) {
        ServidorCrudo::leer_cabeza(s);
        std::string_view resto = bytes;
        while (!resto.empty()) {
            const int n = send(s, resto.data(), static_cast<int>(std::min<std::size_t>(resto.size(), 1 << 20)), 0);
            if (n <= 0) return;
            resto.remove_prefix(static_cast<std::size_t>(n));
        }
        shutdown(s, SD_SEND);
    };
}

TEST(HttpWinhttp, SinRespuestaEsUnFalloYCualquierEstadoEsUnaRespuesta) {
    ServidorCrudo error_500(contesta("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nboom"));
    ServidorCrudo redirige(contesta("HTTP/1.1 302 Found\r\nLocation: /otra\r\nContent-Length: 0\r\n\r\n"));
    ServidorCrudo cuelga(contesta(""));
    ServidorCrudo corta(contesta("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
    const std::uint16_t cerrado = [] {
        ServidorCrudo efimero(contesta(""));
        return efimero.puerto();
    }();
    const struct {
        const char* caso;
        std::string url;
        bool contesta;
        std::uint16_t estado;
        std::string cuerpo;
    } casos[] = {
        {"500", error_500.url(), true, 500, "boom"},
        {"302 sin seguirla", redirige.url(), true, 302, ""},
        {"cuelga sin contestar", cuelga.url(), false, 0, ""},
        {"cuerpo cortado", corta.url(), false, 0, ""},
        {"puerto cerrado", "http://127.0.0.1:" + std::to_string(cerrado) + "/", false, 0, ""},
        {"esquema ajeno", "ftp://127.0.0.1/", false, 0, ""},
        {"no es una dirección", "esto no es una url", false, 0, ""},
    };
    for (const auto& caso : casos) {
        PeticionHttp p;
        p.url = caso.url;
        auto r = cliente()->enviar(p);
        ASSERT_EQ(r.ok(), caso.contesta) << caso.caso << ": " << (r ? std::to_string(r->estado) : r.error());
        if (!r) {
            EXPECT_FALSE(r.error().empty()) << caso.caso;
            continue;
        }
        EXPECT_EQ(r->estado, caso.estado) << caso.caso;
        EXPECT_EQ(r->cuerpo, caso.cuerpo) << caso.caso;
    }
}

// Waits for `parar` while the client waits for us; optionally trickles one byte every 50 ms.
ServidorCrudo::Atender se_demora(bool goteo) {
    return [goteo](SOCKET s, const std::atomic<bool>& parar) {
        ServidorCrudo::leer_cabeza(s);
        if (goteo) {
            const std::string cabeza = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
            send(s, cabeza.data(), static_cast<int>(cabeza.size()), 0);
        }
        while (!parar) {
            if (goteo && send(s, "x", 1, 0) != 1) return;
            WSAPOLLFD p{s, POLLRDNORM, 0};
            if (WSAPoll(&p, 1, 50) > 0) return;  // the client gave up
        }
    };
}

TEST(HttpWinhttp, ElPlazoEsTotalAunqueElServidorGoteeBytes) {
    ServidorCrudo callado(se_demora(false));
    ServidorCrudo goteo(se_demora(true));
    // This one never reads the body, so the upload stalls once the connection's buffers are full.
    ServidorCrudo sordo([](SOCKET s, const std::atomic<bool>& parar) {
        ServidorCrudo::leer_cabeza(s);
        while (!parar) std::this_thread::sleep_for(20ms);
    });
    for (const auto& [servidor, cuerpo] : {std::pair{&callado, std::size_t{0}}, std::pair{&goteo, std::size_t{0}},
                                           std::pair{&sordo, std::size_t{32} << 20}}) {
        const auto limite = 600ms;
        PeticionHttp p;
        p.url = servidor->url();
        if (cuerpo) {
            p.metodo = "POST";
            p.cuerpo.assign(cuerpo, 'w');
            p.tipo_cuerpo = "application/octet-stream";
        }
        const auto t0 = Reloj::now();
        auto r = cliente(limite)->enviar(p);
        const auto tardo = Reloj::now() - t0;
        EXPECT_FALSE(r) << (r ? std::to_string(r->estado) : "") << " cuerpo " << cuerpo;
        // The dictation tells its time-out from other failures by the time spent: never early.
        EXPECT_GE(tardo, limite - 50ms) << cuerpo;
        EXPECT_LT(tardo, limite + 700ms) << cuerpo;
    }
}

TEST(HttpWinhttp, UnaRespuestaDeMasDe16MiBEsUnFallo) {
    const std::size_t maximo = RESPUESTA_HTTP_MAXIMA;
    ServidorCrudo anunciada(
        contesta("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(maximo + 1) + "\r\n\r\nxyz"));
    ServidorCrudo sin_largo(contesta("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(maximo + 1, 'g')));
    ServidorCrudo justa(contesta("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(maximo, 'j')));
    for (const auto* servidor : {&anunciada, &sin_largo}) {
        PeticionHttp p;
        p.url = servidor->url();
        auto r = cliente()->enviar(p);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "la respuesta del servidor es demasiado grande");
    }
    PeticionHttp p;
    p.url = justa.url();
    auto r = cliente()->enviar(p);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->cuerpo.size(), maximo);
}

}  // namespace
