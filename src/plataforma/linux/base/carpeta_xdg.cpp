#include "plataforma/carpeta.hpp"

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> variable(const char* nombre) {
    const char* v = std::getenv(nombre);
    if (v == nullptr || *v == '\0') return std::nullopt;
    const std::string texto(v);
    return fs::path(std::u8string(texto.begin(), texto.end()));
}

}  // namespace

std::optional<fs::path> carpeta_base_usuario() {
    if (auto appdata = variable("APPDATA")) return appdata;
    if (auto datos = variable("XDG_DATA_HOME")) return datos;
    if (auto casa = variable("HOME")) return *casa / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> carpeta_datos_aplicaciones() { return carpeta_base_usuario(); }
