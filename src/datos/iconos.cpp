#include "datos/iconos.hpp"

#include "comun/base64.hpp"
#include "comun/texto.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/navegador.hpp"

// Paths are limited as the system's icon call limits them (a 128-unit buffer with its final zero).
constexpr std::size_t UNIDADES_RUTA_MAXIMAS = 127;

std::optional<std::string> url_de_icono(IconosPrograma& iconos, std::string_view ruta) {
    if (ruta.empty() || contar_unidades_utf16(ruta) > UNIDADES_RUTA_MAXIMAS) return std::nullopt;
    auto png = iconos.png_de_programa(std::string(ruta));
    if (!png || png->empty()) return std::nullopt;
    return "data:image/png;base64," + a_base64(*png);
}

std::string host_de_sitio(std::string_view sitio_web) {
    std::string_view h = sitio_web;
    if (auto p = h.find("://"); p != std::string_view::npos) h.remove_prefix(p + 3);
    if (!h.empty() && h.back() == '/') h.remove_suffix(1);
    return std::string(h);
}

Hecho abrir_web(Navegador& navegador, std::string_view sitio_web, std::string_view ruta) {
    if (sitio_web.empty() || ruta.substr(0, sitio_web.size()) != sitio_web)
        return fallo("solo páginas de " + host_de_sitio(sitio_web));
    if (auto codigo = navegador.abrir(std::string(ruta)))
        return fallo("no se pudo abrir el navegador (codigo " + std::to_string(*codigo) + ")");
    return {};
}
