#include "datos/ajustes.hpp"

#include "comun/texto.hpp"
#include "plataforma/carpeta.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path ruta_desde_utf8(const std::string& texto) {
    return fs::path(std::u8string(texto.begin(), texto.end()));
}

std::string texto_de_errno(int numero, const char* alternativa) {
    if (numero == 0) return alternativa;
    return std::error_code(numero, std::generic_category()).message();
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
    fs::path temporal = archivo;
    temporal += ".tmp";
    std::error_code ec;
    {
        errno = 0;
        std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
        if (!salida) return fallo(texto_de_errno(errno, "no se pudo crear el archivo"));
        fs::permissions(temporal, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        salida.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
        salida.flush();
        if (!salida) {
            const int numero = errno;
            salida.close();
            fs::remove(temporal, ec);
            return fallo(texto_de_errno(numero, "no se pudo escribir el archivo"));
        }
    }
    fs::rename(temporal, archivo, ec);
    if (ec) {
        std::error_code ignorado;
        fs::remove(temporal, ignorado);
        return fallo(ec.message());
    }
    return {};
}

std::optional<std::string> leer_archivo_acotado(const fs::path& archivo, std::uintmax_t limite) noexcept {
    try {
        std::error_code ec;
        // A folder in the file's place opens as a stream and then fails (or throws) on the first read.
        if (!fs::is_regular_file(archivo, ec)) return std::nullopt;
        const std::uintmax_t tamano = fs::file_size(archivo, ec);
        if (ec || tamano > limite) return std::nullopt;
        std::ifstream entrada(archivo, std::ios::binary);
        if (!entrada) return std::nullopt;
        // One byte past the limit tells a file that grew since the size was asked.
        std::string contenido(static_cast<std::size_t>(limite) + 1, '\0');
        entrada.read(contenido.data(), static_cast<std::streamsize>(contenido.size()));
        if (entrada.bad()) return std::nullopt;
        const auto leidos = static_cast<std::uintmax_t>(entrada.gcount());
        if (leidos > limite) return std::nullopt;
        contenido.resize(static_cast<std::size_t>(leidos));
        return contenido;
    } catch (...) {
        return std::nullopt;
    }
}

json ajustes_por_defecto() {
    return json{{"arranque", false},      {"sonidos", true},          {"emojis", "SUTIL"},
                {"idioma", "auto"},       {"barra_tareas", false},    {"tema", "auto"},
                {"tamano_isla", "mediano"}, {"opacidad_isla", 100},   {"proponer_palabras", false}};
}

namespace {

json leer_ajustes_guardados() {
    json ajustes = ajustes_por_defecto();
    auto ruta = ruta_preferencias();
    if (!ruta) return ajustes;
    auto contenido = leer_archivo_acotado(*ruta, LIMITE_AJUSTES);
    if (!contenido || !es_utf8_valido(*contenido)) return ajustes;
    auto guardados = leer_json(sin_marcas_de_orden(*contenido));
    if (!guardados || !guardados->is_object()) return ajustes;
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
    return ajustes;
}

}  // namespace

json leer_ajustes() {
    try {
        return leer_ajustes_guardados();
    } catch (...) {
        // Out of memory while merging: what the file holds cannot be had, so the defaults.
        return ajustes_por_defecto();
    }
}

Hecho guardar_ajustes(const json& parche) {
    auto ruta = ruta_preferencias();
    if (!ruta) return fallo("sin carpeta de configuración");
    std::lock_guard bloqueo(candado_ajustes());
    preparar_carpeta_de(*ruta);
    json ajustes = leer_ajustes();
    if (parche.is_object()) {
        for (const auto& [clave, valor] : parche.items()) ajustes[clave] = valor;
    }
    const std::string texto = volcar_json(ajustes);
    // A larger file would read back as the defaults: every setting would be lost.
    if (texto.size() > LIMITE_AJUSTES) return fallo("los ajustes pasan de 1 MiB");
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
