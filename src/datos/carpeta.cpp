#include "datos/carpeta.hpp"

#include "plataforma/archivos.hpp"
#include "plataforma/carpeta.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path ruta_desde_utf8(const std::string& texto) { return fs::path(std::u8string(texto.begin(), texto.end())); }

}  // namespace

std::optional<fs::path> carpeta_usuario() {
    auto base = carpeta_base_usuario();
    if (!base) return std::nullopt;
    return *base / ruta_desde_utf8(std::string(NOMBRE_CARPETA));
}

std::optional<fs::path> carpeta_aplicacion() {
    auto base = carpeta_datos_aplicaciones();
    if (!base) return std::nullopt;
    return *base / ruta_desde_utf8(std::string(NOMBRE_CARPETA));
}

std::optional<fs::path> ruta_en_carpeta(std::string_view archivo) {
    auto carpeta = carpeta_usuario();
    if (!carpeta) return std::nullopt;
    return *carpeta / fs::path(std::u8string(archivo.begin(), archivo.end()));
}

std::optional<fs::path> ruta_preferencias() { return ruta_en_carpeta("preferencias.json"); }
std::optional<fs::path> ruta_historial() { return ruta_en_carpeta("historial.sqlite"); }

void preparar_carpeta_de(const fs::path& archivo) {
    const fs::path carpeta = archivo.parent_path();
    if (carpeta.empty()) return;
    std::error_code ec;
    if (fs::is_directory(carpeta, ec)) return;
    // Made one level at a time so that every folder we create is private, not only the last one.
    fs::path parcial;
    for (const auto& parte : carpeta) {
        parcial /= parte;
        if (fs::is_directory(parcial, ec)) continue;
        if (fs::create_directory(parcial, ec))
            fs::permissions(parcial, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
}

Hecho escribir_archivo_privado(const fs::path& archivo, std::string_view contenido) {
    return reemplazar_archivo(archivo, contenido);
}

std::optional<std::string> leer_archivo_acotado(const fs::path& archivo, std::uintmax_t limite) noexcept {
    return leer_archivo(archivo, limite);
}

fs::path ruta_danada(const fs::path& archivo) {
    std::string marca = "sin-fecha";
    try {
        const std::tm local = fmt::localtime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
        marca = fmt::format("{:%Y%m%d-%H%M%S}", local);
    } catch (...) {
        // A clock that fmt refuses: the name only has to be free.
    }
    const std::u8string tronco = archivo.stem().u8string();
    const std::string base = std::string(tronco.begin(), tronco.end()) + "-dañado-" + marca;
    std::error_code ec;
    for (int n = 1;; ++n) {
        const std::string nombre = n == 1 ? base : base + "-" + std::to_string(n);
        fs::path candidata = archivo.parent_path() / ruta_desde_utf8(nombre);
        candidata += archivo.extension();
        if (!fs::exists(fs::symlink_status(candidata, ec)) || n >= 1000) return candidata;
    }
}
