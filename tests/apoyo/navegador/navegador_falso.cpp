#include "apoyo/navegador/navegador_falso.hpp"

#include <httplib.h>

namespace {

struct Direccion {
    std::string origen;  // scheme://host:port
    std::string resto;   // path and query
};

Direccion partir(const std::string& url) {
    const size_t esquema = url.find("://");
    const size_t barra = esquema == std::string::npos ? std::string::npos : url.find('/', esquema + 3);
    if (barra == std::string::npos) return {url, "/"};
    return {url.substr(0, barra), url.substr(barra)};
}

}  // namespace

NavegadorFalso::~NavegadorFalso() {
    for (auto& h : hilos_)
        if (h.joinable()) h.join();
}

std::optional<int> NavegadorFalso::abrir(const std::string& url) {
    std::lock_guard b(candado_);
    abiertas_.push_back(url);
    if (fallar_) return 2;
    ++en_curso_;
    hilos_.emplace_back([this, url] {
        try {
            navegar_(url);
        } catch (...) {
        }
        std::lock_guard b2(candado_);
        --en_curso_;
        fin_.notify_all();
    });
    return std::nullopt;
}

void NavegadorFalso::fijar_previas(std::vector<std::string> rutas) {
    std::lock_guard b(candado_);
    previas_ = std::move(rutas);
}

void NavegadorFalso::fijar_vuelta(bool volver) {
    std::lock_guard b(candado_);
    volver_ = volver;
}

void NavegadorFalso::fijar_fallo(bool fallar) {
    std::lock_guard b(candado_);
    fallar_ = fallar;
}

std::vector<std::string> NavegadorFalso::abiertas() const {
    std::lock_guard b(candado_);
    return abiertas_;
}

std::vector<NavegadorFalso::Visita> NavegadorFalso::visitas() const {
    std::lock_guard b(candado_);
    return visitas_;
}

bool NavegadorFalso::esperar_fin(std::chrono::milliseconds limite) {
    std::unique_lock b(candado_);
    return fin_.wait_for(b, limite, [&] { return en_curso_ == 0; });
}

NavegadorFalso::Visita NavegadorFalso::visitar_(const std::string& url) {
    const Direccion d = partir(url);
    httplib::Client cliente(d.origen);
    cliente.set_url_encode(false);  // a browser sends the address as it stands
    cliente.set_connection_timeout(5);
    cliente.set_read_timeout(10);
    Visita v{url, 0, {}};
    if (auto r = cliente.Get(d.resto)) {
        v.estado = r->status;
        v.cuerpo = r->body;
        if (r->has_header("Location")) v.cuerpo = r->get_header_value("Location");
    }
    std::lock_guard b(candado_);
    visitas_.push_back(v);
    return v;
}

void NavegadorFalso::navegar_(std::string url) {
    std::vector<std::string> previas;
    bool volver;
    {
        std::lock_guard b(candado_);
        previas = previas_;
        volver = volver_;
    }
    // The loopback origin, from the return address the program put into the authorize address.
    const size_t r = url.find("redirect_to=");
    if (r != std::string::npos) {
        std::string destino = url.substr(r + 12, url.find('&', r) - r - 12);
        destino = httplib::detail::decode_url(destino, false);
        const std::string origen = partir(destino).origen;
        for (const auto& p : previas) visitar_(origen + p);
    }
    if (!volver) return;

    const Visita autorizar = visitar_(url);
    if (autorizar.estado < 300 || autorizar.estado >= 400) return;
    std::string lugar = autorizar.cuerpo;  // the Location header
    std::string fragmento;
    if (const size_t almohadilla = lugar.find('#'); almohadilla != std::string::npos) {
        fragmento = lugar.substr(almohadilla);
        lugar.resize(almohadilla);
    }
    const Visita pagina = visitar_(lugar);
    // What the bridge page's script does when the address carries a fragment.
    if (fragmento.size() > 1 &&
        pagina.cuerpo.find("if(location.hash.length>1)location.replace(") != std::string::npos) {
        const Direccion d = partir(lugar);
        std::string ruta = d.resto.substr(0, d.resto.find('?'));
        if (pagina.cuerpo.find("location.replace('/?'") != std::string::npos) ruta = "/";
        visitar_(d.origen + ruta + "?" + fragmento.substr(1));
    }
}
