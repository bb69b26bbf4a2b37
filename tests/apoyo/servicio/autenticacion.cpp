#include "apoyo/servicio/modulos.hpp"

#include <openssl/sha.h>

using json = nlohmann::json;

namespace {

// The S256 challenge of a verifier: Base64 URL-safe, unpadded, of its SHA-256 digest.
std::string desafio_de(const std::string& verificador) {
    static constexpr char ALFABETO[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char d[SHA256_DIGEST_LENGTH + 1] = {};
    SHA256(reinterpret_cast<const unsigned char*>(verificador.data()), verificador.size(), d);
    std::string out;
    for (int i = 0; i < 30; i += 3) {
        const unsigned v = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2];
        for (int s : {18, 12, 6, 0}) out += ALFABETO[(v >> s) & 63];
    }
    const unsigned v = (d[30] << 16) | (d[31] << 8);  // the last two bytes: three characters
    for (int s : {18, 12, 6}) out += ALFABETO[(v >> s) & 63];
    return out;
}

std::optional<json> cuerpo_json(const httplib::Request& req) {
    try {
        return json::parse(req.body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string texto(const json& j, const char* clave) {
    auto it = j.find(clave);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json error_de(const char* codigo, const char* descripcion) {
    return {{"error", codigo}, {"error_description", descripcion}};
}

}  // namespace

void modulo_autenticacion(httplib::Server& servidor, ServicioPruebas& s) {
    auto clave_valida = [&s](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("apikey") == s.clave_anonima()) return true;
        ServicioPruebas::responder_json(res, 401, {{"message", "Invalid API key"}});
        return false;
    };

    servidor.Post("/auth/v1/signup", s.atendido([&s, clave_valida](const httplib::Request& req,
                                                                   httplib::Response& res) {
        if (!clave_valida(req, res)) return;
        const auto j = cuerpo_json(req);
        if (!j || !j->is_object()) return ServicioPruebas::responder_json(res, 400, {{"msg", "Invalid body"}});
        const std::string correo = texto(*j, "email"), contrasena = texto(*j, "password");
        std::string nombre;
        if (auto d = j->find("data"); d != j->end() && d->is_object()) nombre = texto(*d, "first_name");
        if (correo.empty() || contrasena.size() < 6)
            return ServicioPruebas::responder_json(
                res, 422, {{"code", 422}, {"msg", "Password should be at least 6 characters"}});
        if (s.usuario(correo))
            return ServicioPruebas::responder_json(res, 422, {{"code", 422}, {"msg", "User already registered"}});
        bool pendiente;
        {
            std::lock_guard b(s.candado_);
            pendiente = s.pendiente_;
        }
        s.anadir_usuario({correo, contrasena, nombre, !pendiente});
        if (pendiente)
            return ServicioPruebas::responder_json(
                res, 200, {{"id", "u-" + correo}, {"email", correo}, {"confirmation_sent_at", "2026-01-01T00:00:00Z"}});
        ServicioPruebas::responder_json(res, 200, s.emitir_tokens(correo));
    }));

    servidor.Post("/auth/v1/token", s.atendido([&s, clave_valida](const httplib::Request& req, httplib::Response& res) {
        if (!clave_valida(req, res)) return;
        const auto j = cuerpo_json(req);
        if (!j || !j->is_object()) return ServicioPruebas::responder_json(res, 400, {{"msg", "Invalid body"}});
        const std::string grant = req.get_param_value("grant_type");
        if (grant == "password") {
            const auto u = s.usuario(texto(*j, "email"));
            if (!u || u->contrasena != texto(*j, "password"))
                return ServicioPruebas::responder_json(res, 400,
                                                       error_de("invalid_grant", "Invalid login credentials"));
            if (!u->confirmado)
                return ServicioPruebas::responder_json(res, 400, error_de("invalid_grant", "Email not confirmed"));
            return ServicioPruebas::responder_json(res, 200, s.emitir_tokens(u->correo));
        }
        if (grant == "refresh_token") {
            std::string correo;
            {
                std::lock_guard b(s.candado_);
                auto it = s.refrescos_.find(texto(*j, "refresh_token"));
                if (it == s.refrescos_.end() || it->second.gastado) {
                    res.status = 400;
                    res.set_content(error_de("invalid_grant", "Invalid Refresh Token: Already Used").dump(),
                                    "application/json");
                    return;
                }
                it->second.gastado = true;  // rotation: each refresh token works once
                correo = it->second.correo;
            }
            return ServicioPruebas::responder_json(res, 200, s.emitir_tokens(correo));
        }
        if (grant == "pkce") {
            std::string correo, desafio;
            {
                std::lock_guard b(s.candado_);
                auto it = s.codigos_.find(texto(*j, "auth_code"));
                if (it == s.codigos_.end()) {
                    res.status = 400;
                    res.set_content(error_de("invalid_grant", "invalid flow state, no valid flow state found").dump(),
                                    "application/json");
                    return;
                }
                correo = it->second.correo;
                desafio = it->second.desafio;
                s.codigos_.erase(it);
            }
            if (desafio_de(texto(*j, "code_verifier")) != desafio)
                return ServicioPruebas::responder_json(
                    res, 400,
                    error_de("invalid_grant", "code challenge does not match previously saved code verifier"));
            return ServicioPruebas::responder_json(res, 200, s.emitir_tokens(correo));
        }
        ServicioPruebas::responder_json(res, 400, error_de("unsupported_grant_type", "unsupported grant_type"));
    }));

    // The browser's page: it sends the browser straight back to redirect_to, as if the user had agreed.
    servidor.Get("/auth/v1/authorize", s.atendido([&s](const httplib::Request& req, httplib::Response& res) {
        const std::string destino = req.get_param_value("redirect_to");
        const std::string metodo = req.get_param_value("code_challenge_method");
        const std::string desafio = req.get_param_value("code_challenge");
        if (req.get_param_value("provider") != "google" || destino.empty() || desafio.empty() ||
            (metodo != "s256" && metodo != "S256"))
            return ServicioPruebas::responder_json(res, 400, {{"msg", "Unsupported authorize request"}});
        ServicioPruebas::Autorizar modo;
        std::string correo;
        {
            std::lock_guard b(s.candado_);
            modo = s.autorizar_;
            correo = s.correo_google_;
        }
        std::string lugar = destino;
        switch (modo) {
            case ServicioPruebas::Autorizar::Codigo: {
                std::string codigo;
                {
                    std::lock_guard b(s.candado_);
                    codigo = s.aleatorio_("cod");
                    s.codigos_[codigo] = {desafio, correo};
                }
                lugar += "?code=" + codigo;
                break;
            }
            case ServicioPruebas::Autorizar::TokensEnFragmento:
            case ServicioPruebas::Autorizar::TokensEnConsulta: {
                const json t = s.emitir_tokens(correo);
                lugar += modo == ServicioPruebas::Autorizar::TokensEnFragmento ? "#" : "?";
                lugar += "access_token=" + t["access_token"].get<std::string>() +
                         "&expires_in=" + std::to_string(t["expires_in"].get<std::int64_t>()) +
                         "&refresh_token=" + t["refresh_token"].get<std::string>() + "&token_type=bearer";
                break;
            }
            case ServicioPruebas::Autorizar::Error:
                lugar += "?error=access_denied&error_description=Acceso+denegado+por+el+usuario";
                break;
        }
        res.set_redirect(lugar, 302);
    }));
}
