#include "apoyo/servicio/modulos.hpp"

void modulo_cuenta(httplib::Server& servidor, ServicioPruebas& s) {
    servidor.Get("/functions/v1/account", s.atendido([&s](const httplib::Request& req, httplib::Response& res) {
        const std::string cabecera = req.get_header_value("Authorization");
        const std::string prefijo = "Bearer ";
        std::optional<std::string> correo;
        if (cabecera.rfind(prefijo, 0) == 0) correo = s.correo_de_token(cabecera.substr(prefijo.size()));
        if (!correo) return ServicioPruebas::responder_json(res, 401, {{"code", 401}, {"msg", "Invalid JWT"}});
        ServicioPruebas::responder_json(res, 200, {{"email", *correo}, {"plan", "gratis"}});
    }));
}
