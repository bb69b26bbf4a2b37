#pragma once

#include "comun/resultado.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The desktop host: top-level windows that each hold one web view, the UI thread's event loop and
// the custom URI scheme that serves our own pages. Everything the system's toolkit and web engine
// offer reaches the portable framework (marco) through these few classes; none of them takes a
// native type.

// A monitor in physical pixels, with its scale factor.
struct Monitor {
    int x = 0;
    int y = 0;
    int ancho = 0;
    int alto = 0;
    double escala = 1.0;
};

// How a window is built. Sizes are logical pixels.
struct OpcionesVentana {
    std::string etiqueta;
    std::string titulo;
    std::string direccion;  // the page's full address, e.g. "sibra://app/isla.html"
    int ancho = 800;
    int alto = 600;
    int ancho_minimo = 0;  // 0: no minimum
    int alto_minimo = 0;
    bool visible = false;
    bool decorada = true;       // system title bar and frame
    bool transparente = false;  // window and view: only what the page paints is seen
    bool siempre_encima = false;
    bool enfocable = true;  // false: never takes the keyboard focus, not even when shown or clicked
    bool redimensionable = true;
    bool en_barra_tareas = true;
    // Bytes of an RGBA image (8 bits per channel, rows top to bottom) used as the window's icon.
    std::span<const std::uint8_t> icono_rgba;
    int icono_lado = 0;
};

enum class CargaPagina { Empezada, Terminada };

// The one reply a page message expects. UI thread only; destroying it unanswered answers null.
class RespuestaPagina {
public:
    virtual ~RespuestaPagina() = default;
    // Settles the page's promise with this text (the page parses it as JSON).
    virtual void resolver(const std::string& texto) = 0;
    // Rejects the page's promise with this message text.
    virtual void rechazar(const std::string& mensaje) = 0;
};

// What a window tells its owner. Always called on the UI thread.
class ReceptorVentana {
public:
    virtual ~ReceptorVentana() = default;
    // A message of the page bridge. `origen` is the address of the page that sent it.
    virtual void al_mensaje(const std::string& origen, const std::string& texto,
                            std::unique_ptr<RespuestaPagina> respuesta) = 0;
    virtual void al_cargar(CargaPagina estado) = 0;
    // A navigation of the view (or of one of its frames) to `direccion`; true lets it through.
    // `ventana_nueva` is a request for a new window (window.open, target=_blank).
    virtual bool al_navegar(const std::string& direccion, bool ventana_nueva) = 0;
    // The window manager asked to close the window. The window is never destroyed by it.
    virtual void al_pedir_cierre() = 0;
};

// One web window. UI thread only. It stays alive until its owner drops it.
class VentanaNativa {
public:
    virtual ~VentanaNativa() = default;
    virtual void mostrar() = 0;    // maps it; a window that is not focusable is never activated
    virtual void presentar() = 0;  // shows, raises and focuses it (a focusable window)
    virtual void ocultar() = 0;
    virtual bool visible() const = 0;
    virtual void minimizar() = 0;
    virtual void alternar_maximizado() = 0;
    // Starts a move-drag with the mouse button last pressed in the view.
    virtual void iniciar_arrastre() = 0;
    // Raises it to the top of the always-on-top windows without activating it.
    virtual void poner_encima() = 0;
    // Whether the taskbar lists the window; takes effect at once, shown or hidden.
    virtual void poner_en_barra_tareas(bool si) = 0;
    // The monitor that holds the window, if any.
    virtual std::optional<Monitor> monitor() const = 0;
    // Moves the window's top-left corner to this position in physical pixels.
    virtual Hecho mover(int x, int y) = 0;
    // Position and size of the window in physical pixels, as the windowing system has it.
    struct Geometria {
        int x = 0, y = 0, ancho = 0, alto = 0;
    };
    virtual std::optional<Geometria> geometria() const = 0;
    // Calls the page's `window.__sibra.recibir(m)` with m = `mensaje` passed as a string value;
    // `hecho` (UI thread) learns whether the page had that function to call.
    virtual void entregar(const std::string& mensaje, std::function<void(bool entregado)> hecho) = 0;
    // The address the view shows now.
    virtual std::string direccion() const = 0;
};

// Serves one request of our URI scheme: the bytes and their content type, or nothing (not found).
struct RecursoServido {
    std::string bytes;
    std::string tipo;
};
using ProveedorRecursos = std::function<std::optional<RecursoServido>(const std::string& ruta)>;

class AnfitrionWeb {
public:
    virtual ~AnfitrionWeb() = default;
    // Origin of our own pages, e.g. "sibra://app"; page addresses are this plus the path.
    virtual std::string origen() const = 0;
    // Registers the provider of our URI scheme. Call once, on the UI thread, before any window.
    virtual void servir_recursos(ProveedorRecursos proveedor) = 0;
    // Builds a window (UI thread). The receptor must outlive the window.
    virtual Resultado<std::unique_ptr<VentanaNativa>> crear_ventana(const OpcionesVentana& opciones,
                                                                    ReceptorVentana& receptor) = 0;
    // Any thread: runs `tarea` on the UI thread, in the order of the calls, never waiting for it.
    virtual void publicar(std::function<void()> tarea) = 0;
    // UI thread: runs `tarea` on the UI thread after `ms` milliseconds.
    virtual void publicar_tras(int ms, std::function<void()> tarea) = 0;
    virtual bool en_hilo_ui() const = 0;
    // UI thread: runs the event loop until salir().
    virtual void correr() = 0;
    // Any thread.
    virtual void salir() = 0;
};
