#include "entorno_cuenta.hpp"

#include "datos/cuenta.hpp"
#include "datos/google.hpp"
#include "datos/servicio.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    EXPECT_EQ(abierta.rfind(servicio_.url() + "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A1421%2F", 0), 0u);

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
