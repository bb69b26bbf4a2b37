#pragma once

#include "marco/recursos.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marco {

// A web window as the configuration describes it. Sizes are logical pixels.
struct DefinicionVentana {
    std::string etiqueta;
    std::string pagina;  // path in the asset table, e.g. "/index.html"
    std::string titulo;
    int ancho = 800;
    int alto = 600;
    int ancho_minimo = 0;
    int alto_minimo = 0;
    bool visible = true;
    bool decorada = true;
    bool transparente = false;
    bool siempre_encima = false;
    bool enfocable = true;
    bool redimensionable = true;
    bool en_barra_tareas = true;
};

// Which framework operations the pages of some windows may use.
struct ConcesionPermisos {
    std::vector<std::string> ventanas;
    std::vector<std::string> permisos;
};

// Permission names. The default set covers events and information; the window operations and the
// start-with-the-system ones are granted one by one.
inline constexpr std::string_view PERMISO_PREDETERMINADO = "predeterminado";
inline constexpr std::string_view PERMISO_EVENTOS = "eventos";

// The application configuration, fixed when the program is built.
struct ConfiguracionApp {
    std::string nombre_producto;
    std::string ejecutable;
    std::string version;
    std::string identificador;
    std::string paquete;
    std::string descripcion;
    std::vector<DefinicionVentana> ventanas;
    std::vector<ConcesionPermisos> permisos;
    // The maker's site (scheme, host and a trailing slash) and the update settings: not part of the
    // embedded record but filled by the shell at start from the back-end values, their one source.
    std::string sitio_web;
    std::string url_actualizacion;
    std::string clave_actualizacion;
    // The default window icon: RGBA, 8 bits per channel, `lado_icono` pixels square.
    std::span<const std::uint8_t> icono_rgba;
    int lado_icono = 0;

    // Whether a page of the window `etiqueta` may use `permiso` (a name above or "ventana:arrastrar"...).
    bool permite(std::string_view etiqueta, std::string_view permiso) const;
    const DefinicionVentana* ventana(std::string_view etiqueta) const;
};

// The program's own configuration and pages (built from sibra.conf.json and the pages' build).
const ConfiguracionApp& configuracion_app();
const TablaRecursos& recursos_app();

}  // namespace marco
