#include "plataforma/windows/detalle/multipart.hpp"

namespace detalle {
namespace {

std::string entre_comillas(const std::string& s) {
    std::string r = "\"";
    for (const char c : s) {
        if (c == '"') r += "%22";
        else if (c == '\r') r += "%0D";
        else if (c == '\n') r += "%0A";
        else r += c;
    }
    return r + '"';
}

}  // namespace

std::string cuerpo_multipart(const std::vector<ParteFormulario>& partes, const std::string& frontera) {
    std::size_t total = 0;
    for (const auto& p : partes) total += p.contenido.size() + 200;
    std::string cuerpo;
    cuerpo.reserve(total + frontera.size() + 8);
    for (const auto& p : partes) {
        cuerpo += "--" + frontera + "\r\nContent-Disposition: form-data; name=" + entre_comillas(p.nombre);
        if (!p.archivo.empty()) cuerpo += "; filename=" + entre_comillas(p.archivo);
        cuerpo += "\r\n";
        if (!p.tipo.empty()) cuerpo += "Content-Type: " + p.tipo + "\r\n";
        cuerpo += "\r\n";
        cuerpo += p.contenido;
        cuerpo += "\r\n";
    }
    cuerpo += "--" + frontera + "--\r\n";
    return cuerpo;
}

}  // namespace detalle
