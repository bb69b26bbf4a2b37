#include "datos/entorno_cuenta.hpp"
#include "datos/google.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/linux/escucha_posix.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Credenciales, GuardaLeeYBorraEnElLlavero) {
    auto c = crear_credenciales();
    (void)c->borrar("prueba_entrada");
    auto vacia = c->leer("prueba_entrada");
    ASSERT_TRUE(vacia.ok()) << vacia.error();
    EXPECT_FALSE(vacia->has_value());
    ASSERT_TRUE(c->guardar("prueba_entrada", "uno").ok());
    ASSERT_TRUE(c->guardar("prueba_entrada", "dos ñ").ok());  // replaces
    EXPECT_EQ(*crear_credenciales()->leer("prueba_entrada"), std::optional<std::string>("dos ñ"));
    EXPECT_TRUE(c->borrar("prueba_entrada").ok());
    EXPECT_FALSE(c->borrar("prueba_entrada").ok());
    EXPECT_FALSE(c->leer("prueba_entrada")->has_value());
}

TEST(Proteccion, SoloDesprotegeLoQueProtegioEsteUsuario) {
    auto c = crear_credenciales();
    auto p = crear_proteccion(*c);
    auto protegido = p->proteger("token-secreto");
    ASSERT_TRUE(protegido.ok()) << protegido.error();
    EXPECT_EQ(protegido->find("token-secreto"), std::string::npos);
    EXPECT_EQ(crear_proteccion(*c)->desproteger(*protegido), std::optional<std::string>("token-secreto"));

    std::string alterado = *protegido;
    alterado[alterado.size() / 2] ^= 1;
    EXPECT_FALSE(p->desproteger(alterado).has_value());
    EXPECT_FALSE(p->desproteger("token-secreto").has_value());
    EXPECT_FALSE(p->desproteger("").has_value());

    // Another key (another user, or a keyring made anew): the old value no longer opens.
    ASSERT_TRUE(c->borrar("clave_acceso").ok());
    auto otra = crear_proteccion(*c);
    ASSERT_TRUE(otra->proteger("x").ok());
    EXPECT_FALSE(otra->desproteger(*protegido).has_value());
}

TEST(Pkce, VectorDeLaNorma) {
    const unsigned char bytes[] = {116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
                                   22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};
    auto cripto = crear_cripto();
    const ParPkce par = generar_pkce(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), *cripto);
    EXPECT_EQ(par.verificador, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(par.desafio, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    auto a = cripto->aleatorio(32), b = cripto->aleatorio(32);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
}

class ServidorHttp {
public:
    explicit ServidorHttp(std::function<void(httplib::Server&)> rutas) {
        rutas(s_);
        puerto_ = s_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { s_.listen_after_bind(); });
    }
    ~ServidorHttp() {
        s_.stop();
        hilo_.join();
    }
    std::string url(const std::string& ruta) const { return "http://127.0.0.1:" + std::to_string(puerto_) + ruta; }

private:
    httplib::Server s_;
    int puerto_ = 0;
    std::thread hilo_;
};

TEST(ClienteHttp, EnviaCuerposYCabecerasYDaElEstado) {
    httplib::Request recibida;
    std::mutex m;
    ServidorHttp srv([&](httplib::Server& s) {
        s.Post("/json", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard b(m);
            recibida = req;
            res.status = 401;
            res.set_content(R"({"msg":"no"})", "application/json");
        });
        s.Post("/partes", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard b(m);
            recibida = req;
            res.set_content("ok", "text/plain");
        });
    });
    auto cliente = crear_fabrica_http()->cliente(5s);
    ASSERT_TRUE(cliente.ok());

    PeticionHttp p;
    p.metodo = "POST";
    p.url = srv.url("/json");
    p.cabeceras = {{"apikey", "k1"}};
    p.cuerpo = R"({"a":1})";
    p.tipo_cuerpo = "application/json";
    auto r = (*cliente)->enviar(p);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->estado, 401);
    EXPECT_EQ(r->cuerpo, R"({"msg":"no"})");
    {
        std::lock_guard b(m);
        EXPECT_EQ(recibida.get_header_value("apikey"), "k1");
        EXPECT_EQ(recibida.get_header_value("Content-Type"), "application/json");
        EXPECT_EQ(recibida.body, R"({"a":1})");
    }

    const std::string wav("RIFF\0\0\0\0WAVE", 12);
    PeticionHttp m2;
    m2.metodo = "POST";
    m2.url = srv.url("/partes");
    m2.cabeceras = {{"Authorization", "Bearer t"}};
    m2.partes = {{"audio", wav, "dictado.wav", "audio/wav"}, {"config", R"({"tone":"x"})", "", "application/json"}};
    r = (*cliente)->enviar(m2);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->estado, 200);
    std::lock_guard b(m);
    ASSERT_TRUE(recibida.has_file("audio"));
    EXPECT_EQ(recibida.get_file_value("audio").content, wav);
    EXPECT_EQ(recibida.get_file_value("audio").filename, "dictado.wav");
    EXPECT_EQ(recibida.get_file_value("audio").content_type, "audio/wav");
    EXPECT_EQ(recibida.get_file_value("config").content, R"({"tone":"x"})");
    EXPECT_EQ(recibida.get_file_value("config").filename, "");
    EXPECT_EQ(recibida.get_header_value("Authorization"), "Bearer t");
}

TEST(ClienteHttp, SinRespuestaEsDistintoDeUnEstado) {
    std::promise<void> soltar;
    auto soltado = soltar.get_future().share();
    ServidorHttp srv([&](httplib::Server& s) {
        s.Get("/lento", [soltado](const httplib::Request&, httplib::Response& res) {
            soltado.wait_for(10s);
            res.set_content("tarde", "text/plain");
        });
        s.Get("/enorme", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(RESPUESTA_HTTP_MAXIMA + 1, 'x'), "text/plain");
        });
    });
    auto rapido = crear_fabrica_http()->cliente(300ms);
    ASSERT_TRUE(rapido.ok());
    PeticionHttp p;
    p.url = srv.url("/lento");
    auto r = (*rapido)->enviar(p);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    soltar.set_value();

    p.url = srv.url("/enorme");
    auto cliente = crear_fabrica_http()->cliente(20s);
    EXPECT_FALSE((*cliente)->enviar(p).ok());

    p.url = "http://127.0.0.1:1/";  // nothing listens there
    EXPECT_FALSE((*cliente)->enviar(p).ok());
}

int conectar(std::uint16_t puerto) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_port = htons(puerto);
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
    return fd;
}

std::string leer_hasta_cierre(int fd) {
    std::string todo;
    char b[4096];
    ssize_t n;
    while ((n = ::recv(fd, b, sizeof b, 0)) > 0) todo.append(b, static_cast<size_t>(n));
    return todo;
}

TEST(EscuchaLocal, UnPuertoOcupadoNoSeVuelveAAbrir) {
    auto red = crear_red_local();
    auto primera = red->escuchar(1424);
    ASSERT_TRUE(primera.ok()) << primera.error();
    auto segunda = red->escuchar(1424);
    EXPECT_FALSE(segunda.ok());
    EXPECT_FALSE(segunda.error().empty());
    auto nada = (*primera)->aceptar(50ms);
    ASSERT_TRUE(nada.ok());
    EXPECT_EQ(*nada, nullptr);
}

void enviar_todo(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::string leer_n(int fd, std::size_t n) {
    std::string r(n, '\0');
    const ssize_t leidos = ::recv(fd, r.data(), n, MSG_WAITALL);
    r.resize(leidos > 0 ? static_cast<std::size_t>(leidos) : 0);
    return r;
}

// Closed by the listener: the peer reads the end of the stream, nothing else.
bool cerrada_sin_respuesta(int fd) {
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST(EscuchaLocal, LeeLaPrimeraLineaYLaRespuestaLlegaEntera) {
    auto escucha = crear_red_local()->escuchar(1424);
    ASSERT_TRUE(escucha.ok()) << escucha.error();
    const std::string respuesta = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhola!";

    // A request with many headers after the first line: its unread bytes must not reset the answer.
    const int cliente = conectar(1424);
    enviar_todo(cliente, "GET /x?code=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(6000, 'h') + "\r\n\r\n");
    auto c = (*escucha)->aceptar(5s);
    ASSERT_TRUE(c.ok() && *c);
    EXPECT_EQ((*c)->leer_linea(8192, 2s), "GET /x?code=1 HTTP/1.1\r\n");
    (*c)->responder(respuesta);
    // The listener drains the rest of the request, without holding up its caller, before it closes.
    ::shutdown(cliente, SHUT_WR);
    auto nada = (*escucha)->aceptar(200ms);
    ASSERT_TRUE(nada.ok());
    EXPECT_EQ(*nada, nullptr);
    EXPECT_EQ(leer_hasta_cierre(cliente), respuesta);
    ::close(cliente);
}

// The cap counts the line feed: a line that fits is handed over whole, one byte more is refused by the
// listener and never handed over cut to look like a shorter one.
TEST(EscuchaLocal, UnaLineaMasLargaQueElTopeSeRechaza) {
    LimitesEscucha limites;
    limites.linea_maxima = 64;
    auto escucha = crear_red_local(limites)->escuchar(1424);
    ASSERT_TRUE(escucha.ok()) << escucha.error();
    struct Caso {
        std::string enviado;
        bool larga;
    };
    const std::string justa = "GET /?code=" + std::string(64 - 11 - 2, 'a') + "\r\n";
    const Caso casos[] = {
        {justa + "Host: x\r\n\r\n", false},
        {"GET /?code=" + std::string(64 - 11 - 1, 'c') + "\r\n", true},
        {"GET /?code=" + std::string(20000, 'b'), true},
    };
    for (const Caso& caso : casos) {
        const int cliente = conectar(1424);
        enviar_todo(cliente, caso.enviado);
        auto c = (*escucha)->aceptar(caso.larga ? 300ms : 5s);
        ASSERT_TRUE(c.ok());
        if (caso.larga) {
            EXPECT_EQ(*c, nullptr) << caso.enviado.size();
            EXPECT_EQ(leer_n(cliente, 12), "HTTP/1.1 414");
        } else {
            ASSERT_TRUE(*c);
            EXPECT_EQ((*c)->leer_linea(8192, 2s), justa);
        }
        ::close(cliente);
    }
}

// Connections are read side by side: silent ones and one that trickles its line byte by byte do not
// hold off a whole request that comes after them; once their time is up they are closed unanswered.
TEST(EscuchaLocal, LasConexionesLentasNoRetienenALasDemas) {
    LimitesEscucha limites;
    limites.por_conexion = 400ms;
    auto escucha = crear_red_local(limites)->escuchar(1424);
    ASSERT_TRUE(escucha.ok()) << escucha.error();
    std::vector<int> mudas;
    for (int i = 0; i < 20; ++i) mudas.push_back(conectar(1424));
    const int lenta = conectar(1424);
    enviar_todo(lenta, "GET /lent");
    const int buena = conectar(1424);
    enviar_todo(buena, "GET /buena HTTP/1.1\r\n");

    auto c = (*escucha)->aceptar(5s);
    ASSERT_TRUE(c.ok() && *c);
    EXPECT_EQ((*c)->leer_linea(8192, 2s), "GET /buena HTTP/1.1\r\n");
    (*c)->responder("HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_EQ(leer_n(buena, 27), "HTTP/1.1 204 No Content\r\n\r\n");

    auto nada = (*escucha)->aceptar(1s);
    ASSERT_TRUE(nada.ok());
    EXPECT_EQ(*nada, nullptr);
    for (int fd : mudas) {
        EXPECT_TRUE(cerrada_sin_respuesta(fd));
        ::close(fd);
    }
    EXPECT_TRUE(cerrada_sin_respuesta(lenta));
    ::close(lenta);
    ::close(buena);
}

// Past the cap on open connections the oldest silent one is closed unanswered, so a new one is still heard.
TEST(EscuchaLocal, ConDemasiadasConexionesSeCierraLaMudaMasAntigua) {
    LimitesEscucha limites;
    limites.conexiones_maximas = 3;
    auto escucha = crear_red_local(limites)->escuchar(1424);
    ASSERT_TRUE(escucha.ok()) << escucha.error();
    std::vector<int> mudas;
    for (int i = 0; i < 5; ++i) mudas.push_back(conectar(1424));
    const int buena = conectar(1424);
    enviar_todo(buena, "GET /buena HTTP/1.1\r\n");
    auto c = (*escucha)->aceptar(5s);
    ASSERT_TRUE(c.ok() && *c);
    EXPECT_EQ((*c)->leer_linea(8192, 2s), "GET /buena HTTP/1.1\r\n");
    // The three oldest went without a word; the two newest are still open.
    for (int i = 0; i < 5; ++i) {
        char b;
        const ssize_t n = ::recv(mudas[i], &b, 1, MSG_DONTWAIT);
        if (i < 3) EXPECT_EQ(n, 0) << i;
        else EXPECT_TRUE(n < 0 && errno == EAGAIN) << i;
        ::close(mudas[i]);
    }
    ::close(buena);
}

}  // namespace
