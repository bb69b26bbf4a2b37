#include "datos/ajustes.hpp"

#include "comun/texto.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/carpeta.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path ruta_desde_utf8(const std::string& texto) {
    return fs::path(std::u8string(texto.begin(), texto.end()));
}

// Saves run one at a time: the settings are read, merged and replaced as one step.
std::mutex& candado_ajustes() {
    static std::mutex& candado = *new std::mutex;
    return candado;
}

struct Legado {
    const char* antiguo;
    const char* actual;
};
constexpr Legado CLAVES_LEGADAS[] = {{"tamano_tarmo", "tamano_isla"}, {"opacidad_tarmo", "opacidad_isla"}};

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

json ajustes_por_defecto() {
    return json{{"arranque", false},      {"sonidos", true},          {"emojis", "SUTIL"},
                {"idioma", "auto"},       {"barra_tareas", false},    {"tema", "auto"},
                {"tamano_isla", "mediano"}, {"opacidad_isla", 100},   {"proponer_palabras", false}};
}

namespace {

struct Lectura {
    json ajustes;
    // The file is there but gave the defaults: what it holds is the user's and must not be written over.
    bool danado = false;
};

Lectura leer_ajustes_guardados() {
    Lectura lectura{ajustes_por_defecto()};
    json& ajustes = lectura.ajustes;
    auto ruta = ruta_preferencias();
    if (!ruta) return lectura;
    auto contenido = leer_archivo_acotado(*ruta, LIMITE_AJUSTES);
    if (!contenido) {
        // A folder in the file's place is not the user's settings; the save then fails on its own.
        std::error_code ec;
        lectura.danado = fs::is_regular_file(*ruta, ec);
        return lectura;
    }
    lectura.danado = true;
    if (!es_utf8_valido(*contenido)) return lectura;
    auto guardados = leer_json(sin_marcas_de_orden(*contenido));
    if (!guardados || !guardados->is_object()) return lectura;
    lectura.danado = false;
    for (auto& [clave, valor] : guardados->items()) {
        std::string destino = clave;
        bool omitir = false;
        for (const auto& legado : CLAVES_LEGADAS) {
            if (clave == legado.antiguo) {
                destino = legado.actual;
                omitir = guardados->contains(legado.actual);
            }
        }
        if (!omitir) ajustes[destino] = std::move(valor);
    }
    return lectura;
}

Lectura leer_ajustes_sin_fallo() {
    try {
        return leer_ajustes_guardados();
    } catch (...) {
        // Out of memory while merging: what the file holds cannot be had, so the defaults; the file itself
        // is fine and is not set aside.
        return Lectura{ajustes_por_defecto()};
    }
}

}  // namespace

json leer_ajustes() { return leer_ajustes_sin_fallo().ajustes; }

Hecho guardar_ajustes(const json& parche) {
    auto ruta = ruta_preferencias();
    if (!ruta) return fallo("sin carpeta de configuración");
    std::lock_guard bloqueo(candado_ajustes());
    preparar_carpeta_de(*ruta);
    Lectura lectura = leer_ajustes_sin_fallo();
    json& ajustes = lectura.ajustes;
    if (parche.is_object()) {
        for (const auto& [clave, valor] : parche.items()) ajustes[clave] = valor;
    }
    const std::string texto = volcar_json(ajustes);
    // A larger file would read back as the defaults: every setting would be lost.
    if (texto.size() > LIMITE_AJUSTES) return fallo("los ajustes pasan de 1 MiB");
    // An unreadable file still holds the user's own values: kept beside, byte for byte, before the save
    // writes the defaults plus the patch in its place.
    if (lectura.danado) {
        if (auto apartado = apartar_archivo(*ruta, ruta_danada(*ruta)); !apartado)
            return fallo("no se pudo apartar el archivo de ajustes ilegible: " + apartado.error());
    }
    return escribir_archivo_privado(*ruta, texto);
}

Resultado<json_ordenado> ajustes_leer() { return json_ordenado(leer_ajustes()); }

Resultado<json_ordenado> ajustes_guardar(const json& nuevas, const std::function<void(bool)>& cambiar_arranque) {
    if (nuevas.is_object()) {
        auto arranque = nuevas.find("arranque");
        if (arranque != nuevas.end() && arranque->is_boolean() && cambiar_arranque)
            cambiar_arranque(arranque->get<bool>());
    }
    auto guardado = guardar_ajustes(nuevas);
    if (!guardado) return guardado.fallo();
    return json_ordenado(nullptr);
}
