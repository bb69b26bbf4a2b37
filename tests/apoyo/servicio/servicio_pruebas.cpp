#include "apoyo/servicio/servicio_pruebas.hpp"

#include "apoyo/servicio/modulos.hpp"

#include <random>

using json = nlohmann::json;

namespace {

std::int64_t ahora() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ServicioPruebas::ServicioPruebas(std::vector<ModuloServicio> extra) : clave_("clave-anonima-de-pruebas") {
    for (const auto& m : modulos_servicio()) m(servidor_, *this);
    for (const auto& m : extra) m(servidor_, *this);
}

ServicioPruebas::~ServicioPruebas() { parar(); }

bool ServicioPruebas::arrancar() {
    const int p = servidor_.bind_to_any_port("127.0.0.1");
    if (p <= 0) return false;
    puerto_ = static_cast<std::uint16_t>(p);
    hilo_ = std::thread([this] { servidor_.listen_after_bind(); });
    // stop() does nothing until the loop runs, and a parar() right after this would then wait forever.
    for (int i = 0; i < 5000 && !servidor_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ServicioPruebas::parar() {
    servidor_.stop();
    if (hilo_.joinable()) hilo_.join();
}

std::string ServicioPruebas::url() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

std::string ServicioPruebas::clave_anonima() const {
    std::lock_guard b(candado_);
    return clave_;
}

void ServicioPruebas::fijar_clave_anonima(std::string clave) {
    std::lock_guard b(candado_);
    clave_ = std::move(clave);
}

void ServicioPruebas::anadir_usuario(UsuarioPruebas u) {
    std::lock_guard b(candado_);
    usuarios_[u.correo] = std::move(u);
}

std::optional<UsuarioPruebas> ServicioPruebas::usuario(const std::string& correo) const {
    std::lock_guard b(candado_);
    auto it = usuarios_.find(correo);
    if (it == usuarios_.end()) return std::nullopt;
    return it->second;
}

void ServicioPruebas::fijar_confirmacion_pendiente(bool pendiente) {
    std::lock_guard b(candado_);
    pendiente_ = pendiente;
}

void ServicioPruebas::fijar_vida_tokens(std::int64_t segundos) {
    std::lock_guard b(candado_);
    vida_ = segundos;
}

void ServicioPruebas::fijar_autorizar(Autorizar modo, std::string correo_google) {
    std::lock_guard b(candado_);
    autorizar_ = modo;
    correo_google_ = std::move(correo_google);
}

void ServicioPruebas::guionizar(const std::string& ruta, GuionRespuesta g, int veces) {
    std::lock_guard b(candado_);
    guiones_[ruta] = {std::move(g), veces};
}

void ServicioPruebas::retrasar(const std::string& ruta, std::chrono::milliseconds retraso) {
    std::lock_guard b(candado_);
    if (retraso.count() == 0) retrasos_.erase(ruta);
    else retrasos_[ruta] = retraso;
}

std::vector<PeticionRecibida> ServicioPruebas::recibidas() const {
    std::lock_guard b(candado_);
    return recibidas_;
}

int ServicioPruebas::cuenta_de(const std::string& ruta) const {
    std::lock_guard b(candado_);
    int n = 0;
    for (const auto& r : recibidas_) n += r.ruta == ruta;
    return n;
}

bool ServicioPruebas::esperar_peticiones(const std::string& ruta, int n, std::chrono::milliseconds limite) {
    std::unique_lock b(candado_);
    return llegada_.wait_for(b, limite, [&] {
        int c = 0;
        for (const auto& r : recibidas_) c += r.ruta == ruta;
        return c >= n;
    });
}

std::vector<std::string> ServicioPruebas::tokens_emitidos() const {
    std::lock_guard b(candado_);
    return emitidos_;
}

std::optional<std::string> ServicioPruebas::correo_de_token(const std::string& acceso) const {
    std::lock_guard b(candado_);
    auto it = accesos_.find(acceso);
    if (it == accesos_.end() || it->second.caduca <= ahora()) return std::nullopt;
    return it->second.correo;
}

std::string ServicioPruebas::clave_de(const httplib::Request& req) {
    if (req.path == "/auth/v1/token" && req.has_param("grant_type"))
        return req.path + "?grant_type=" + req.get_param_value("grant_type");
    return req.path;
}

bool ServicioPruebas::antes_de_la_ruta_(const httplib::Request& req, httplib::Response& res) {
    const std::string clave = clave_de(req);
    std::optional<GuionRespuesta> guion;
    std::chrono::milliseconds retraso{0};
    {
        std::lock_guard b(candado_);
        PeticionRecibida r{req.method, clave, req.body, {}, {}, {}};
        for (const auto& [k, v] : req.headers) r.cabeceras.emplace(k, v);
        for (const auto& [k, v] : req.params) r.parametros.emplace(k, v);
        for (const auto& [k, v] : req.files) r.partes.emplace(k, v.content);
        recibidas_.push_back(std::move(r));
        if (auto it = guiones_.find(clave); it != guiones_.end()) {
            guion = it->second.first;
            if (it->second.second > 0 && --it->second.second == 0) guiones_.erase(it);
        }
        if (auto it = retrasos_.find(clave); it != retrasos_.end()) retraso = it->second;
    }
    llegada_.notify_all();
    if (guion) retraso = guion->retraso;
    if (retraso.count() > 0) std::this_thread::sleep_for(retraso);  // the service being slow is the point here
    if (!guion) return false;
    res.status = guion->estado;
    res.set_content(guion->cuerpo, guion->tipo.c_str());
    return true;
}

httplib::Server::Handler ServicioPruebas::atendido(httplib::Server::Handler h) {
    return [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
        if (!antes_de_la_ruta_(req, res)) h(req, res);
    };
}

void ServicioPruebas::responder_json(httplib::Response& res, int estado, const json& cuerpo) {
    res.status = estado;
    res.set_content(cuerpo.dump(), "application/json");
}

std::string ServicioPruebas::aleatorio_(const char* prefijo) {
    static thread_local std::mt19937_64 azar{std::random_device{}()};
    static const char* hex = "0123456789abcdef";
    std::string s = prefijo;
    s += std::to_string(++contador_) + "-";
    for (int i = 0; i < 24; ++i) s += hex[azar() & 15];
    return s;
}

json ServicioPruebas::emitir_tokens(const std::string& correo) {
    std::lock_guard b(candado_);
    const std::string acceso = aleatorio_("acc"), refresco = aleatorio_("ref");
    accesos_[acceso] = {correo, ahora() + vida_};
    refrescos_[refresco] = {correo, false};
    emitidos_.push_back(acceso);
    emitidos_.push_back(refresco);
    return {{"access_token", acceso},
            {"refresh_token", refresco},
            {"expires_in", vida_},
            {"token_type", "bearer"},
            {"user", {{"email", correo}}}};
}
