#include "apoyo/servicio/dictado.hpp"

#include "apoyo/servicio/modulos.hpp"

#include <map>
#include <memory>

DictadoPruebas& dictado_pruebas(ServicioPruebas& servicio) {
    static std::mutex candado;
    static std::map<ServicioPruebas*, std::unique_ptr<DictadoPruebas>>& estados =
        *new std::map<ServicioPruebas*, std::unique_ptr<DictadoPruebas>>;
    std::lock_guard g(candado);
    auto& estado = estados[&servicio];
    if (!estado) estado = std::make_unique<DictadoPruebas>();
    return *estado;
}

void modulo_dictado(httplib::Server& servidor, ServicioPruebas& s) {
    servidor.Post(RUTA_DICTADO_PRUEBAS, s.atendido([&s](const httplib::Request& req, httplib::Response& res) {
        const std::string cabecera = req.get_header_value("Authorization");
        const std::string prefijo = "Bearer ";
        if (cabecera.rfind(prefijo, 0) != 0 || !s.correo_de_token(cabecera.substr(prefijo.size())))
            return ServicioPruebas::responder_json(res, 401, {{"code", 401}, {"msg", "Invalid JWT"}});
        DictadoRecibido r;
        r.autorizacion = cabecera;
        for (const auto& [nombre, parte] : req.files) {
            r.partes.push_back(nombre);
            if (nombre == "audio")
                r.audio = parte.content, r.archivo_audio = parte.filename, r.tipo_audio = parte.content_type;
            if (nombre == "config")
                r.config = parte.content, r.archivo_config = parte.filename, r.tipo_config = parte.content_type;
        }
        DictadoPruebas& d = dictado_pruebas(s);
        std::lock_guard g(d.candado);
        d.recibidos.push_back(r);
        const bool bien = req.is_multipart_form_data() && req.has_file("audio") && req.has_file("config") &&
                          r.archivo_audio == "dictado.wav" && r.tipo_audio == "audio/wav" && r.archivo_config.empty() &&
                          nlohmann::json::accept(r.config);
        if (!bien) return ServicioPruebas::responder_json(res, 400, {{"error", "partes no válidas"}});
        nlohmann::json cuerpo = {{"rawText", d.crudo}};
        if (d.limpio) cuerpo["cleanText"] = *d.limpio;
        ServicioPruebas::responder_json(res, 200, cuerpo);
    }));
}
