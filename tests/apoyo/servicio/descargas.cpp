#include "apoyo/servicio/descargas.hpp"

#include "apoyo/servicio/modulos.hpp"

void modulo_descargas(httplib::Server& servidor, ServicioPruebas& s) {
    // Until a manifest is published: no update.
    servidor.Get("/descargas/latest.json",
                 s.atendido([](const httplib::Request&, httplib::Response& res) { res.status = 204; }));
    // Packages exist only once published.
    servidor.Get(R"(/descargas/[^/]+)", s.atendido([](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no existe", "text/plain");
    }));
}

void publicar_manifiesto(ServicioPruebas& servicio, const std::string& texto, int veces) {
    servicio.guionizar("/descargas/latest.json", {200, texto, "application/json", {}}, veces);
}

std::string publicar_paquete(ServicioPruebas& servicio, const std::string& nombre, const std::string& bytes) {
    servicio.guionizar("/descargas/" + nombre, {200, bytes, "application/octet-stream", {}}, -1);
    return servicio.url() + "/descargas/" + nombre;
}
