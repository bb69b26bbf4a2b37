#include "datos/ajustes.hpp"

#include "comun/texto.hpp"
#include "datos/carpeta.hpp"
#include "plataforma/archivos.hpp"

#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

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

json ajustes_por_defecto() {
    return json{{"arranque", false},        {"sonidos", true},       {"emojis", "SUTIL"},
                {"idioma", "auto"},         {"barra_tareas", false}, {"tema", "auto"},
                {"tamano_isla", "mediano"}, {"opacidad_isla", 100},  {"proponer_palabras", false}};
}

bool ajuste_arranque(const json& ajustes) {
    auto valor = ajustes.is_object() ? ajustes.find("arranque") : ajustes.end();
    return !(valor != ajustes.end() && valor->is_boolean() && !valor->get<bool>());
}

bool ajuste_sonidos(const json& ajustes) {
    const auto v = ajustes.find("sonidos");
    return v == ajustes.end() || *v != json(false);
}

std::string ajuste_emojis(const json& ajustes) {
    if (ajustes.is_object()) {
        auto it = ajustes.find("emojis");
        if (it != ajustes.end() && it->is_string()) {
            const auto& valor = it->get_ref<const std::string&>();
            if (valor == "SUTIL" || valor == "NINGUNO" || valor == "NORMAL") return valor;
        }
    }
    return "SUTIL";
}

bool ajuste_barra_tareas(const json& ajustes) {
    auto v = ajustes.find("barra_tareas");
    return v != ajustes.end() && *v == json(true);
}

bool ajuste_proponer_palabras(const json& ajustes) {
    const auto v = ajustes.find("proponer_palabras");
    return v != ajustes.end() && *v == json(true);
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
