#include "datos/google.hpp"

#include "comun/texto.hpp"
#include "datos/cuenta.hpp"
#include "datos/servicio.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/navegador.hpp"

#include <algorithm>
#include <limits>

using Reloj = std::chrono::steady_clock;

const std::string_view PAGINA_PUENTE =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sibra</title></head>"
    "<body style=\"background:#0B0812\"><script>"
    "if(location.hash.length>1)location.replace(location.pathname+'?'+location.hash.slice(1));"
    "</script></body></html>";

const std::string_view PAGINA_YA_ESTA =
    "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Sibra</title><style>"
    "body{margin:0;height:100vh;display:grid;place-items:center;background:#0B0812;color:#F3EEFF;"
    "font-family:system-ui,sans-serif;text-align:center}p{color:#B7ADCC;font-size:.95rem;margin:10px 0 0}"
    "</style></head><body><div><h1>Ya está</h1><p>Puedes cerrar esta pestaña y volver a Sibra.</p></div>"
    "</body></html>";

namespace {

// Base64 of RFC 4648 with the URL-safe alphabet and no padding.
std::string base64_url(std::string_view b) {
    static constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        const std::uint32_t v = (std::uint8_t(b[i]) << 16) | (std::uint8_t(b[i + 1]) << 8) | std::uint8_t(b[i + 2]);
        for (int d : {18, 12, 6, 0}) out += ALFABETO[(v >> d) & 63];
    }
    if (const size_t resto = b.size() - i; resto > 0) {
        std::uint32_t v = std::uint8_t(b[i]) << 16;
        if (resto == 2) v |= std::uint8_t(b[i + 1]) << 8;
        out += ALFABETO[(v >> 18) & 63];
        out += ALFABETO[(v >> 12) & 63];
        if (resto == 2) out += ALFABETO[(v >> 6) & 63];
    }
    return out;
}

constexpr std::string_view SIN_CONTENIDO = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";

std::string pagina(std::string_view cuerpo) {
    std::string r = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
    r += std::to_string(cuerpo.size());
    r += "\r\nConnection: close\r\n\r\n";
    r += cuerpo;
    return r;
}

bool es_espacio(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The second piece of the line split at runs of white space.
std::string_view destino_de(std::string_view linea) {
    size_t i = 0;
    for (int pieza = 0; pieza < 2; ++pieza) {
        while (i < linea.size() && es_espacio(linea[i])) ++i;
        const size_t inicio = i;
        while (i < linea.size() && !es_espacio(linea[i])) ++i;
        if (pieza == 1) return linea.substr(inicio, i - inicio);
    }
    return {};
}

std::int64_t vida_de(std::string_view v) {
    size_t i = 0;
    bool negativo = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negativo = v[i++] == '-';
    if (i == v.size()) return 3600;
    std::int64_t n = 0;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return 3600;
        const int d = v[i] - '0';
        if (__builtin_mul_overflow(n, 10, &n) || __builtin_sub_overflow(n, d, &n)) return 3600;  // built negative
    }
    if (!negativo) {
        if (n == std::numeric_limits<std::int64_t>::min()) return 3600;
        n = -n;
    }
    return n;
}

std::string mas_a_espacio(std::string_view v) {
    std::string s(v);
    std::replace(s.begin(), s.end(), '+', ' ');
    return s;
}

}  // namespace

ParPkce generar_pkce(const std::string& bytes, Cripto& cripto) {
    ParPkce par;
    par.verificador = base64_url(bytes);
    par.desafio = base64_url(cripto.sha256(par.verificador));
    return par;
}

RespuestaNavegador leer_peticion_navegador(std::string_view linea, std::string_view ruta) {
    using Tipo = RespuestaNavegador::Tipo;
    RespuestaNavegador r;
    const std::string_view destino = destino_de(linea);
    const size_t interrogacion = destino.find('?');
    if (destino.substr(0, interrogacion) != ruta) return r;  // Ignorada
    if (interrogacion == std::string_view::npos) {
        r.tipo = Tipo::SinDatos;
        return r;
    }
    std::string_view consulta = destino.substr(interrogacion + 1);
    std::optional<std::string> error;
    while (true) {
        const size_t amp = consulta.find('&');
        const std::string_view parte = consulta.substr(0, amp);
        if (const size_t igual = parte.find('='); igual != std::string_view::npos) {
            const std::string_view clave = parte.substr(0, igual), valor = parte.substr(igual + 1);
            if (clave == "code" && !valor.empty()) {
                r.tipo = Tipo::Codigo;
                r.texto = std::string(valor);
                return r;
            }
            if (clave == "access_token" && !valor.empty()) r.acceso = std::string(valor);
            else if (clave == "refresh_token" && !valor.empty()) r.refresco = std::string(valor);
            else if (clave == "expires_in") r.expira_en = vida_de(valor);
            else if (clave == "error" || clave == "error_description") error = mas_a_espacio(valor);
        }
        if (amp == std::string_view::npos) break;
        consulta.remove_prefix(amp + 1);
    }
    if (!r.acceso.empty() && !r.refresco.empty()) r.tipo = Tipo::Tokens;
    else if (error) {
        r.tipo = Tipo::Fallo;
        r.texto = *error;
    } else r.tipo = Tipo::SinDatos;
    return r;
}

Resultado<RespuestaNavegador> esperar_codigo(EscuchaLocal& escucha, Reloj::time_point limite, std::string_view ruta,
                                             const LimitesGoogle& limites) {
    using Tipo = RespuestaNavegador::Tipo;
    for (;;) {
        const auto ahora = Reloj::now();
        if (ahora >= limite) return fallo("no llegó respuesta del navegador; vuelve a intentarlo");
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - ahora);
        auto conexion = escucha.aceptar(std::min(limites.sondeo, std::max(resta, std::chrono::milliseconds(1))));
        if (!conexion) return conexion.fallo();
        if (!*conexion) continue;
        std::string linea = (*conexion)->leer_linea(limites.linea_maxima, limites.lectura);
        if (!es_utf8_valido(linea)) linea.clear();
        RespuestaNavegador r = leer_peticion_navegador(linea, ruta);
        switch (r.tipo) {
            case Tipo::SinDatos: (*conexion)->responder(pagina(PAGINA_PUENTE)); break;
            case Tipo::Ignorada: (*conexion)->responder(SIN_CONTENIDO); break;
            case Tipo::Fallo: (*conexion)->responder(pagina(PAGINA_YA_ESTA)); return fallo(r.texto);
            case Tipo::Codigo:
            case Tipo::Tokens: (*conexion)->responder(pagina(PAGINA_YA_ESTA)); return r;
        }
    }
}

Resultado<Tokens> canjear_codigo_pkce(Sesion& sesion, const std::string& codigo, const std::string& verificador,
                                      const std::string& clave) {
    return sesion.pedir_tokens("/auth/v1/token?grant_type=pkce",
                               json{{"auth_code", codigo}, {"code_verifier", verificador}}, clave);
}

Resultado<Tokens> obtener_tokens_google(Sesion& sesion, const std::string& base, const std::string& clave,
                                        const LimitesGoogle& limites) {
    EntornoCuenta& e = sesion.entorno();
    auto bytes = e.cripto.aleatorio(32);
    if (!bytes) return bytes.fallo();
    const ParPkce pkce = generar_pkce(*bytes, e.cripto);
    // A value of this sign-in only, in the return path: a request without it is not the service's return.
    auto marca = e.cripto.aleatorio(16);
    if (!marca) return marca.fallo();
    std::string ruta = "/";
    ruta += base64_url(*marca);

    std::unique_ptr<EscuchaLocal> escucha;
    for (const std::uint16_t puerto : limites.puertos) {
        auto r = e.red.escuchar(puerto);
        if (r) {
            escucha = std::move(r).valor();
            break;
        }
    }
    if (!escucha) return fallo("no hay ningún puerto libre para recibir la respuesta de Google");

    const std::string url = base + "/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2F127.0.0.1%3A" +
                            std::to_string(escucha->puerto()) + "%2F" + ruta.substr(1) +
                            "&code_challenge=" + pkce.desafio + "&code_challenge_method=s256";
    if (const auto codigo = e.navegador.abrir(url))
        return fallo("no se pudo abrir el navegador (codigo " + std::to_string(*codigo) + ")");

    auto respuesta = esperar_codigo(*escucha, Reloj::now() + limites.espera_total, ruta, limites);
    if (!respuesta) return respuesta.fallo();
    if (respuesta->tipo == RespuestaNavegador::Tipo::Codigo)
        return canjear_codigo_pkce(sesion, respuesta->texto, pkce.verificador, clave);
    return Tokens{respuesta->acceso, respuesta->refresco, sumar_saturado(e.reloj(), respuesta->expira_en)};
}

Hecho completar_google(Sesion& sesion, const std::string& clave, const LimitesGoogle& limites) {
    auto tokens = obtener_tokens_google(sesion, servicio().url, clave, limites);
    if (!tokens) return fallo(traducir_error_cuenta(tokens.error()));
    return sesion.guardar_sesion(std::move(tokens).valor());
}

namespace comando {

Resultado<json> entrar_google(Sesion& sesion, const LimitesGoogle& limites) {
    auto r = completar_google(sesion, servicio().clave_anonima, limites);
    if (!r) return r.fallo();
    return json(nullptr);
}

}  // namespace comando
