#pragma once

#include "comun/resultado.hpp"
#include "marco/configuracion.hpp"
#include "marco/puente.hpp"
#include "marco/recursos.hpp"
#include "marco/ventana.hpp"
#include "plataforma/escritorio.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Navegador;

namespace marco {

// The application: the web windows, the page bridge (commands, events, window operations), the
// embedded pages. Built and used on the UI thread unless an operation says otherwise.
class Aplicacion {
public:
    // `navegador` (may be null) opens the maker's links that the pages follow.
    Aplicacion(AnfitrionWeb& anfitrion, const ConfiguracionApp& configuracion, const TablaRecursos& recursos,
               Navegador* navegador = nullptr);
    ~Aplicacion();
    Aplicacion(const Aplicacion&) = delete;
    Aplicacion& operator=(const Aplicacion&) = delete;

    const ConfiguracionApp& configuracion() const { return configuracion_; }
    AnfitrionWeb& anfitrion() { return anfitrion_; }

    // UI thread. Creates the windows of the configuration.
    Hecho crear_ventanas_configuradas();
    // UI thread. A window by definition; its label must be new.
    Resultado<Ventana*> crear_ventana(const DefinicionVentana& definicion);
    // UI thread. Null when there is no such window.
    Ventana* ventana(const std::string& etiqueta);

    // Any thread: runs `tarea` on the UI thread, at once when already there; never waits.
    void publicar_en_ui(std::function<void()> tarea);
    // Any thread: runs `tarea` on the UI thread and waits for it (at once when already there).
    void en_ui_y_esperar(const std::function<void()>& tarea);

    // Any thread. Broadcasts an event to every window (queued for pages not yet ready) and to the
    // back-end listeners of its name.
    void emitir(const std::string& evento, const nlohmann::json& payload);
    // Any thread. Application-wide listener (events from any window and from the back end).
    void escuchar(const std::string& evento, Escucha escucha);

    // Any thread; replaces the previous handler.
    void registrar_comandos(ManejadorComandos manejador);
    // What a close request of the window manager does (UI thread); by default the window hides.
    void al_pedir_cierre(std::function<void(Ventana&)> manejador);

    void correr() { anfitrion_.correr(); }
    void salir() { anfitrion_.salir(); }

private:
    friend class Ventana;
    bool navegar(const std::string& direccion, bool ventana_nueva);

    AnfitrionWeb& anfitrion_;
    const ConfiguracionApp& configuracion_;
    const TablaRecursos& recursos_;
    Navegador* navegador_;
    std::map<std::string, std::unique_ptr<Ventana>> ventanas_;
    std::vector<VentanaPuente*> orden_;
    std::function<void(Ventana&)> al_cerrar_;
    // Tasks posted to the UI thread that outlive the application see it gone.
    std::shared_ptr<int> vida_ = std::make_shared<int>(0);

    // Last: its destructor waits for the commands under way, which may still post replies.
    Puente puente_;
};

}  // namespace marco
