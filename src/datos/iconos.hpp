#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"

#include <optional>
#include <string>
#include <string_view>

class IconosPrograma;
class Navegador;

// Program icons for the statistics view, and links to the maker's site.

// The icon of the program at `ruta` as "data:image/png;base64,..."; nothing for an empty path, a
// path of 128 UTF-16 units or more, or a file without a readable icon.
std::optional<std::string> url_de_icono(IconosPrograma& iconos, std::string_view ruta);

// The host of a site prefix: without its scheme and its trailing slash.
std::string host_de_sitio(std::string_view sitio_web);

// Opens `ruta` in the browser when it begins with `sitio_web` (byte for byte); otherwise fails with
// "solo páginas de " and the site's host, opening nothing.
Hecho abrir_web(Navegador& navegador, std::string_view sitio_web, std::string_view ruta);
