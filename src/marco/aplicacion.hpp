#pragma once

#include "comun/resultado.hpp"
#include "marco/configuracion.hpp"
#include "marco/recursos.hpp"
#include "marco/trabajadores.hpp"
#include "plataforma/escritorio.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Navegador;

namespace marco {

class Aplicacion;

// One web window of the application. The operations marked "any thread" are handed to the UI
// thread (run at once when called there), in the order of the calls.
class Ventana final : private ReceptorVentana {
public:
    const std::string& etiqueta() const { return etiqueta_; }

    // Any thread.
    void mostrar();     // never activates a window that is not focusable
    void presentar();   // shows, raises and focuses it
    void ocultar();
    void poner_encima();
    void poner_en_barra_tareas(bool si);
    void minimizar();
    void alternar_maximizado();

    // UI thread only.
    bool visible() const;
    std::optional<Monitor> monitor() const;
    Hecho mover(int x, int y);  // physical pixels
    bool pagina_lista() const { return lista_; }
    VentanaNativa& nativa() { return *nativa_; }

private:
    friend class Aplicacion;
    Ventana(Aplicacion& app, std::string etiqueta) : app_(app), etiqueta_(std::move(etiqueta)) {}

    void entregar(const std::string& mensaje);
    void bombear();
    void marcar_lista();

    void al_mensaje(const std::string& origen, const std::string& texto,
                    std::unique_ptr<RespuestaPagina> respuesta) override;
    void al_cargar(CargaPagina estado) override;
    bool al_navegar(const std::string& direccion, bool ventana_nueva) override;
    void al_pedir_cierre() override;

    Aplicacion& app_;
    std::string etiqueta_;
    std::unique_ptr<VentanaNativa> nativa_;
    bool lista_ = false;
    bool confirmada_ = false;  // the page has taken an event since it last loaded
    bool en_vuelo_ = false;    // a first event is on its way
    std::vector<std::string> pendientes_;  // events held until the page is ready
    std::shared_ptr<int> vida_ = std::make_shared<int>(0);
};

// One call of a page command, as the command handler receives it.
struct LlamadaComando {
    std::string comando;
    nlohmann::json argumentos;  // the argument object (null when the page sent none)
    std::string ventana;        // label of the calling window
};

// The one reply of a command call. Any thread; only the first answer counts; dropping it
// unanswered answers with an error.
class RespuestaComando {
public:
    RespuestaComando(std::function<void(std::function<void()>)> publicar, std::unique_ptr<RespuestaPagina> pagina);
    ~RespuestaComando();
    RespuestaComando(const RespuestaComando&) = delete;
    RespuestaComando& operator=(const RespuestaComando&) = delete;

    void exito(std::string json_texto);  // the reply as JSON text
    void error(std::string mensaje);

private:
    void enviar(bool bien, std::string texto);

    std::mutex candado_;
    std::function<void(std::function<void()>)> publicar_;
    std::shared_ptr<RespuestaPagina> pagina_;
};

// The command handler: true when it handles the name (the reply then comes, now or later, exactly
// once); false for a name it does not know. It runs on a worker thread, never on the UI thread.
using ManejadorComandos = std::function<bool(const LlamadaComando&, std::shared_ptr<RespuestaComando>)>;

// A back-end listener: gets the payload as JSON text (compact, object members in key order). It is
// called on the UI thread and must not block.
using Escucha = std::function<void(const std::string& payload)>;

// The framework's not-found error for a command.
std::string error_comando_desconocido(const std::string& comando);
// The error of a page event sent to a window label that no window has.
std::string error_ventana_desconocida(const std::string& etiqueta);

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
    void atender(Ventana& ventana, const std::string& origen, const std::string& texto,
                 std::unique_ptr<RespuestaPagina> respuesta);
    bool navegar(const std::string& direccion, bool ventana_nueva);
    // To every window, or to `destino` only; the back-end listeners get it either way.
    void difundir(const std::string& evento, const std::string& payload, Ventana* destino = nullptr);
    bool es_propio(const std::string& direccion) const;

    AnfitrionWeb& anfitrion_;
    const ConfiguracionApp& configuracion_;
    const TablaRecursos& recursos_;
    Navegador* navegador_;
    std::map<std::string, std::unique_ptr<Ventana>> ventanas_;
    std::vector<Ventana*> orden_;

    std::mutex candado_;
    std::multimap<std::string, std::shared_ptr<Escucha>> escuchas_;
    std::shared_ptr<ManejadorComandos> manejador_;
    std::function<void(Ventana&)> al_cerrar_;
    // Tasks posted to the UI thread that outlive the application see it gone.
    std::shared_ptr<int> vida_ = std::make_shared<int>(0);

    // Last: its destructor waits for the commands under way, which may still post replies.
    Trabajadores trabajadores_;
};

}  // namespace marco
