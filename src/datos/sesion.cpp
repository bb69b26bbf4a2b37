#include "datos/sesion.hpp"

#include "comun/base64.hpp"
#include "comun/json.hpp"
#include "comun/texto.hpp"
#include "datos/carpeta.hpp"
#include "datos/servicio.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/http.hpp"
#include "plataforma/proteccion.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* CLAVE_REFRESCO = "refresh_token";
constexpr const char* RUTA_REFRESCO = "/auth/v1/token?grant_type=refresh_token";
constexpr std::int64_t VIDA_POR_DEFECTO = 3600;

const json* miembro(const json& j, const char* clave) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(clave);
    return it == j.end() ? nullptr : &*it;
}

std::optional<std::int64_t> entero(const json* v) { return v ? entero_json(*v) : std::nullopt; }

std::optional<fs::path> ruta_acceso() { return ruta_en_carpeta("acceso.json"); }

// The cached token file is a few hundred bytes; anything much larger is not ours.
constexpr std::uintmax_t LIMITE_ACCESO = 64 * 1024;

}  // namespace

bool refresco_rechazado(std::uint16_t estado) { return estado == 400 || estado == 401 || estado == 403; }

std::int64_t ahora_unix() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

std::int64_t sumar_saturado(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

Resultado<Tokens> leer_tokens(std::uint16_t estado, const std::string& cuerpo, std::int64_t ahora) {
    auto leido = leer_json(cuerpo);
    if (!leido) return leido.fallo();
    const json& j = *leido;
    if (estado == 200) {
        const json* acceso = miembro(j, "access_token");
        if (!acceso || !acceso->is_string()) return fallo("la respuesta no trae access_token");
        const json* refresco = miembro(j, "refresh_token");
        if (!refresco || !refresco->is_string()) return fallo("la respuesta no trae refresh_token");
        const std::int64_t vida = entero(miembro(j, "expires_in")).value_or(VIDA_POR_DEFECTO);
        return Tokens{acceso->get<std::string>(), refresco->get<std::string>(), sumar_saturado(ahora, vida)};
    }
    for (const char* clave : {"error_description", "msg", "message"}) {
        const json* m = miembro(j, clave);
        if (!m) continue;
        if (m->is_string()) return fallo(extracto(m->get<std::string>()));
        break;
    }
    return fallo("no se pudo entrar");
}

Resultado<std::optional<Tokens>> respuesta_tokens(std::uint16_t estado, const std::string& cuerpo, std::int64_t ahora) {
    auto t = leer_tokens(estado, cuerpo, ahora);
    if (estado == 200) {
        if (!t) return std::optional<Tokens>{};
        return std::optional<Tokens>{std::move(t).valor()};
    }
    return t.fallo();
}

struct Sesion::Pedido {
    Resultado<Tokens> tokens;
    std::uint16_t estado = 0;  // 0: no answer
};

Sesion::Sesion(EntornoCuenta entorno) : entorno_(std::move(entorno)) {}

Sesion::Pedido Sesion::pedir_(const std::string& ruta, const json& cuerpo, const std::string& clave) {
    auto cliente = entorno_.http.cliente(std::chrono::seconds(30));
    if (!cliente) return {cliente.fallo()};
    PeticionHttp p;
    p.metodo = "POST";
    p.url = servicio().url + ruta;
    p.cabeceras = {{"apikey", clave}};
    p.cuerpo = volcar_json(cuerpo);
    p.tipo_cuerpo = "application/json";
    auto r = (*cliente)->enviar(p);
    if (!r) return {fallo(texto_de_fallo_http(r.error(), "sin conexión"))};
    return {leer_tokens(r->estado, r->cuerpo, entorno_.reloj()), r->estado};
}

Resultado<Tokens> Sesion::pedir_tokens(const std::string& ruta, const json& cuerpo, const std::string& clave) {
    return pedir_(ruta, cuerpo, clave).tokens;
}

Hecho Sesion::guardar_(const Tokens& t) {
    auto hecho = entorno_.credenciales.guardar(CLAVE_REFRESCO, t.refresco);
    if (!hecho) return hecho;
    const auto ruta = ruta_acceso();
    if (!ruta) return {};
    preparar_carpeta_de(*ruta);
    auto protegido = entorno_.proteccion.proteger(t.acceso);
    if (!protegido) return {};
    const json archivo = {{"acceso", a_base64(*protegido)}, {"caduca", t.caduca}};
    (void)escribir_archivo_privado(*ruta, volcar_json(archivo));
    return {};
}

void Sesion::limpiar_() {
    (void)entorno_.credenciales.borrar(CLAVE_REFRESCO);
    if (const auto ruta = ruta_acceso()) {
        std::error_code ec;
        fs::remove(*ruta, ec);
    }
}

std::optional<std::string> Sesion::token_guardado_() {
    const auto ruta = ruta_acceso();
    if (!ruta) return std::nullopt;
    const auto texto = leer_archivo_acotado(*ruta, LIMITE_ACCESO);
    if (!texto) return std::nullopt;
    auto j = leer_json(*texto);
    if (!j) return std::nullopt;
    const json* acceso = miembro(*j, "acceso");
    const auto caduca = entero(miembro(*j, "caduca"));
    if (!acceso || !acceso->is_string() || !caduca) return std::nullopt;
    const auto protegido = de_base64(acceso->get<std::string>());
    if (!protegido) return std::nullopt;
    auto token = entorno_.proteccion.desproteger(*protegido);
    if (!token || !es_utf8_valido(*token)) return std::nullopt;
    if (!(entorno_.reloj() < sumar_saturado(*caduca, -60))) return std::nullopt;
    return token;
}

std::optional<std::string> Sesion::leer_credencial() {
    std::lock_guard bloqueo(candado_);
    auto r = entorno_.credenciales.leer(CLAVE_REFRESCO);
    if (!r || !r->has_value() || !es_utf8_valido(**r)) return std::nullopt;
    return *r;
}

void Sesion::al_perder_sesion(std::function<void()> aviso) {
    std::lock_guard bloqueo(candado_);
    al_perder_ = std::move(aviso);
}

Hecho Sesion::guardar_sesion(Tokens tokens) {
    std::lock_guard bloqueo(candado_);
    ++generacion_;
    return guardar_(tokens);
}

void Sesion::cerrar_sesion() {
    std::lock_guard bloqueo(candado_);
    ++generacion_;
    limpiar_();
}

Resultado<std::string> Sesion::token_de_acceso(const std::string& clave) {
    std::unique_lock bloqueo(candado_);
    if (refrescando_) {
        // Another thread is spending the refresh token: take its outcome instead of spending it again.
        const auto ronda = ronda_;
        ronda_terminada_.wait(bloqueo, [&] { return ronda_ != ronda; });
        return resultado_ronda_;
    }
    return refrescar_(bloqueo, clave);
}

Resultado<std::string> Sesion::refrescar_(std::unique_lock<std::mutex>& bloqueo, const std::string& clave) {
    auto terminar = [&](Resultado<std::string> r) {
        if (refrescando_) {
            refrescando_ = false;
            ++ronda_;
            resultado_ronda_ = r;
            ronda_terminada_.notify_all();
        }
        return r;
    };
    for (;;) {
        if (auto token = token_guardado_()) return terminar(std::move(*token));
        auto credencial = entorno_.credenciales.leer(CLAVE_REFRESCO);
        if (!credencial || !credencial->has_value() || !es_utf8_valido(**credencial))
            return terminar(fallo("no has entrado en Sibra"));
        const std::string refresco = **credencial;
        const auto generacion = generacion_;
        refrescando_ = true;
        bloqueo.unlock();
        Pedido pedido = pedir_(RUTA_REFRESCO, json{{"refresh_token", refresco}}, clave);
        bloqueo.lock();
        // A sign-out or a new sign-in came meanwhile: this answer belongs to a session that is gone.
        if (generacion_ != generacion) continue;
        if (!pedido.tokens) {
            const bool rechazado = refresco_rechazado(pedido.estado);
            if (rechazado) {
                ++generacion_;
                limpiar_();
            }
            auto r = terminar(pedido.tokens.fallo());
            if (rechazado && al_perder_) {
                auto aviso = al_perder_;
                bloqueo.unlock();
                aviso();
            }
            return r;
        }
        Tokens nuevos = std::move(pedido.tokens).valor();
        auto hecho = guardar_(nuevos);
        if (!hecho) return terminar(hecho.fallo());
        return terminar(std::move(nuevos.acceso));
    }
}
