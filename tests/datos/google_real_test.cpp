#include "datos/google.hpp"

#include "datos/cuenta.hpp"
#include "datos/entorno_cuenta.hpp"
#include "datos/servicio.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Short limits so that waiting tests end quickly; the listener's behaviour is the same.
LimitesGoogle limites_cortos() {
    LimitesGoogle l;
    l.espera_total = 5s;
    l.lectura = 300ms;
    return l;
}

std::string parametro(const std::multimap<std::string, std::string>& p, const std::string& k) {
    auto it = p.find(k);
    return it == p.end() ? std::string() : it->second;
}

class PruebaGoogle : public PruebaCuenta {
protected:
    Resultado<json> entrar_google(const LimitesGoogle& l = limites_cortos()) {
        auto r = comando::entrar_google(*sesion_, l);
        EXPECT_TRUE(partes_->navegador.esperar_fin(10s));
        return r;
    }
    PeticionRecibida autorizar() {
        for (const auto& p : servicio_.recibidas())
            if (p.ruta == "/auth/v1/authorize") return p;
        ADD_FAILURE() << "authorize no llegó al servicio";
        return {};
    }
};

TEST_F(PruebaGoogle, PorCodigoConPkce) {
    servicio_.fijar_autorizar(ServicioPruebas::Autorizar::Codigo, "gabi@prueba.test");
    auto r = entrar_google();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, json(nullptr));

    const auto a = autorizar();
    EXPECT_EQ(parametro(a.parametros, "provider"), "google");
    EXPECT_EQ(parametro(a.parametros, "code_challenge_method"), "s256");
    EXPECT_EQ(parametro(a.parametros, "code_challenge").size(), 43u);
    EXPECT_EQ(parametro(a.parametros, "redirect_to").rfind("http://127.0.0.1:1421/", 0), 0u);
    const auto abierta = partes_->navegador.abiertas().at(0);
    EXPECT_EQ(
        abierta.rfind(
            servicio_.url() + "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A1421%2F", 0),
        0u);

    const auto visitas = partes_->navegador.visitas();
    ASSERT_EQ(visitas.size(), 2u);
    EXPECT_EQ(visitas[1].estado, 200);
    EXPECT_EQ(visitas[1].cuerpo, PAGINA_YA_ESTA);
    EXPECT_EQ(servicio_.cuenta_de(RUTA_PKCE), 1);
    EXPECT_EQ(comando::cuenta(*sesion_)->at("correo"), "gabi@prueba.test");
}

TEST_F(PruebaGoogle, TokensTrasLaAlmohadillaPasanPorLaPaginaPuente) {
    servicio_.fijar_autorizar(ServicioPruebas::Autorizar::TokensEnFragmento, "frag@prueba.test");
    auto r = entrar_google();
    ASSERT_TRUE(r.ok()) << r.error();
    const auto visitas = partes_->navegador.visitas();
    ASSERT_EQ(visitas.size(), 3u);
    EXPECT_EQ(visitas[1].cuerpo, PAGINA_PUENTE);
    EXPECT_NE(visitas[2].url.find("?access_token="), std::string::npos);
    EXPECT_EQ(visitas[2].cuerpo, PAGINA_YA_ESTA);
    EXPECT_EQ(servicio_.cuenta_de(RUTA_PKCE), 0);
    EXPECT_EQ(comando::cuenta(*sesion_)->at("correo"), "frag@prueba.test");
}

TEST_F(PruebaGoogle, UnErrorDelServicioLlegaComoMensaje) {
    servicio_.fijar_autorizar(ServicioPruebas::Autorizar::Error);
    auto r = entrar_google();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Acceso denegado por el usuario");
    EXPECT_EQ(partes_->navegador.visitas().back().cuerpo, PAGINA_YA_ESTA);
    EXPECT_FALSE(refresco_guardado().has_value());
}

TEST_F(PruebaGoogle, UnaRespuestaSinElValorDeEsteInicioSeIgnora) {
    partes_->navegador.fijar_previas({"/?code=falso", "/?access_token=a&refresh_token=b", "/", "/favicon.ico"});
    auto r = entrar_google();
    ASSERT_TRUE(r.ok()) << r.error();
    const auto visitas = partes_->navegador.visitas();
    ASSERT_EQ(visitas.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(visitas[i].estado, 204) << visitas[i].url;
        EXPECT_EQ(visitas[i].cuerpo, "");
    }
    const auto pkce = servicio_.recibidas();
    for (const auto& p : pkce)
        if (p.ruta == RUTA_PKCE) {
            EXPECT_EQ(p.cuerpo.find("falso"), std::string::npos);
        }
    EXPECT_EQ(servicio_.cuenta_de(RUTA_PKCE), 1);
    EXPECT_EQ(*refresco_guardado(), servicio_.tokens_emitidos().back());
}

// Opens a connection that never speaks before the browser comes back: it costs the read limit only.
class NavegadorConMudo final : public Navegador {
public:
    explicit NavegadorConMudo(NavegadorFalso& n) : real_(n) {}
    ~NavegadorConMudo() override {
        if (fd_ >= 0) ::close(fd_);
    }
    std::optional<int> abrir(const std::string& url) override {
        const std::string marca = "redirect_to=http%3A%2F%2F127.0.0.1%3A";
        const int puerto = std::stoi(url.substr(url.find(marca) + marca.size()));
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_port = htons(static_cast<std::uint16_t>(puerto));
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
        return real_.abrir(url);
    }

private:
    NavegadorFalso& real_;
    int fd_ = -1;
};

TEST_F(PruebaGoogle, UnaConexionMudaNoDetieneLaEspera) {
    NavegadorConMudo mudo(partes_->navegador);
    EntornoCuenta e = partes_->entorno();
    Sesion sesion(EntornoCuenta{e.http, e.credenciales, e.proteccion, e.cripto, mudo, e.red});
    auto r = comando::entrar_google(sesion, limites_cortos());
    EXPECT_TRUE(partes_->navegador.esperar_fin(10s));
    ASSERT_TRUE(r.ok()) << r.error();
}

// Before the real browser comes back, loads the listener as a crowd of clients would: 200 connections that
// never speak, one that trickles its request line a byte at a time, and a request for this sign-in's own
// return path whose line is longer than the cap, with a code in it.
class NavegadorConCarga final : public Navegador {
public:
    explicit NavegadorConCarga(NavegadorFalso& n) : real_(n) {}
    ~NavegadorConCarga() override {
        parar_ = true;
        if (lenta_.joinable()) lenta_.join();
        for (int fd : mudas_) ::close(fd);
        ::close(larga_);
    }
    std::optional<int> abrir(const std::string& url) override {
        const std::string marca = "redirect_to=http%3A%2F%2F127.0.0.1%3A";
        const std::string vuelta = url.substr(url.find(marca) + marca.size());
        const int puerto = std::stoi(vuelta);
        const std::string ruta = "/" + vuelta.substr(vuelta.find("%2F") + 3, vuelta.find('&') - vuelta.find("%2F") - 3);
        for (int i = 0; i < 200; ++i) mudas_.push_back(conectar(puerto));
        const int lenta = conectar(puerto);
        lenta_ = std::thread([this, lenta] {
            const std::string linea = "GET /?code=lento HTTP/1.1\r\n";
            for (std::size_t i = 0; !parar_ && i < linea.size(); ++i) {
                ::send(lenta, &linea[i], 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(100ms);
            }
            ::close(lenta);
        });
        larga_ = conectar(puerto);
        const std::string larga = "GET " + ruta + "?code=" + std::string(9000, 'x') + " HTTP/1.1\r\n\r\n";
        EXPECT_EQ(::send(larga_, larga.data(), larga.size(), MSG_NOSIGNAL), static_cast<ssize_t>(larga.size()));
        abierto_ = std::chrono::steady_clock::now();
        return real_.abrir(url);
    }
    std::chrono::steady_clock::time_point abierto() const { return abierto_; }
    std::string respuesta_larga() {
        std::string r(12, '\0');
        r.resize(std::max<ssize_t>(0, ::recv(larga_, r.data(), r.size(), MSG_WAITALL)));
        return r;
    }

private:
    static int conectar(int puerto) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_port = htons(static_cast<std::uint16_t>(puerto));
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
        return fd;
    }

    NavegadorFalso& real_;
    std::vector<int> mudas_;
    int larga_ = -1;
    std::thread lenta_;
    std::atomic<bool> parar_{false};
    std::chrono::steady_clock::time_point abierto_;
};

// With the real per-connection time of two seconds: one connection at a time would keep the browser
// waiting for minutes.
TEST_F(PruebaGoogle, LaVueltaDelNavegadorLlegaConElEscuchadorCargado) {
    NavegadorConCarga carga(partes_->navegador);
    EntornoCuenta e = partes_->entorno();
    Sesion sesion(EntornoCuenta{e.http, e.credenciales, e.proteccion, e.cripto, carga, e.red});
    LimitesGoogle l;
    l.espera_total = 20s;
    servicio_.fijar_autorizar(ServicioPruebas::Autorizar::Codigo, "carga@prueba.test");
    auto r = comando::entrar_google(sesion, l);
    const auto tardo = std::chrono::steady_clock::now() - carga.abierto();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_LT(tardo, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(tardo).count() << " ms";
    EXPECT_TRUE(partes_->navegador.esperar_fin(10s));
    EXPECT_EQ(partes_->navegador.visitas().back().cuerpo, PAGINA_YA_ESTA);
    // The over-long line was refused, not read as a cut code: one exchange, with the real code.
    EXPECT_EQ(carga.respuesta_larga(), "HTTP/1.1 414");
    EXPECT_EQ(servicio_.cuenta_de(RUTA_PKCE), 1);
    for (const auto& p : servicio_.recibidas()) {
        if (p.ruta == RUTA_PKCE) {
            EXPECT_EQ(p.cuerpo.find("xxxx"), std::string::npos);
        }
    }
    EXPECT_EQ(comando::cuenta(sesion)->at("correo"), "carga@prueba.test");
}

TEST_F(PruebaGoogle, ConPuertosOcupadosUsaElSiguiente) {
    auto a = partes_->red->escuchar(1421), b = partes_->red->escuchar(1422);
    ASSERT_TRUE(a.ok() && b.ok());
    auto r = entrar_google();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(parametro(autorizar().parametros, "redirect_to").rfind("http://127.0.0.1:1423/", 0), 0u);

    auto c = partes_->red->escuchar(1423), d = partes_->red->escuchar(1424);
    ASSERT_TRUE(c.ok() && d.ok());
    auto todos = entrar_google();
    ASSERT_FALSE(todos.ok());
    EXPECT_EQ(todos.error(), "no hay ningún puerto libre para recibir la respuesta de Google");
}

TEST_F(PruebaGoogle, SinVueltaDelNavegadorSeAcabaElTiempo) {
    partes_->navegador.fijar_vuelta(false);
    LimitesGoogle l = limites_cortos();
    l.espera_total = 400ms;
    auto r = entrar_google(l);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no llegó respuesta del navegador; vuelve a intentarlo");
    // The listener is closed again: the port binds.
    EXPECT_TRUE(partes_->red->escuchar(1421).ok());
}

TEST_F(PruebaGoogle, SinNavegadorOConCodigoRechazado) {
    partes_->navegador.fijar_fallo(true);
    auto r = entrar_google();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no se pudo abrir el navegador (codigo 2)");

    partes_->navegador.fijar_fallo(false);
    servicio_.guionizar(RUTA_PKCE, {400, R"({"error_description":"invalid flow state"})"});
    auto rechazado = entrar_google();
    ASSERT_FALSE(rechazado.ok());
    EXPECT_EQ(rechazado.error(), "invalid flow state");
    EXPECT_FALSE(refresco_guardado().has_value());
}

}  // namespace
