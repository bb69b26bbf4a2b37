#include "apoyo/servicio/descargas.hpp"

#include "apoyo/servicio/modulos.hpp"

void modulo_descargas(httplib::Server& servidor, ServicioPruebas&) {
    servidor.Get("/descargas/latest.json", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
}

void publicar_manifiesto(ServicioPruebas& servicio, const std::string& texto, int veces) {
    servicio.guionizar("/descargas/latest.json", {200, texto, "application/json", {}}, veces);
}

std::string publicar_paquete(ServicioPruebas& servicio, const std::string& nombre, const std::string& bytes) {
    servicio.guionizar("/descargas/" + nombre, {200, bytes, "application/octet-stream", {}}, -1);
    return servicio.url() + "/descargas/" + nombre;
}
