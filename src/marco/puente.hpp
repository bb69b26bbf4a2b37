#pragma once

#include "marco/configuracion.hpp"
#include "marco/trabajadores.hpp"
#include "plataforma/escritorio.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The page bridge: the messages the pages send (commands, events, window operations, the
// application's information), the events the back end and the pages broadcast, and the queue that
// holds a page's events until it can take them. Portable: it speaks to the pages only through
// VentanaNativa and AnfitrionWeb.

namespace marco {

class ColaEventos;

// A window as the bridge reaches it: its label, its native window, and the queue of its page's events.
class VentanaPuente {
public:
    virtual const std::string& etiqueta() const = 0;
    virtual VentanaNativa& nativa() = 0;
    virtual ColaEventos& cola() = 0;

protected:
    ~VentanaPuente() = default;
};

// One call of a page command, as the command handler receives it.
struct LlamadaComando {
    std::string comando;
    nlohmann::json argumentos;  // the argument object (null when the page sent none)
    std::string ventana;        // label of the calling window
};

// What a page is handed at most, so that no reply or event can bring its web process down (a page that asks
// for 100 MB of settings did). A larger reply is refused with a message; a larger event is dropped and
// logged; an error text is cut to an excerpt.
inline constexpr std::size_t TOPE_RESPUESTA_COMANDO = 16u * 1024u * 1024u;
inline constexpr std::size_t TOPE_CARGA_EVENTO = 1024u * 1024u;
inline constexpr std::size_t TOPE_MENSAJE_ERROR = 4096;
// A page message larger than this is answered as a malformed one: the largest a page sends with reason is
// a settings patch or an event payload, each refused above 1 MiB anyway.
inline constexpr std::size_t TOPE_MENSAJE_PAGINA = 4u * 1024u * 1024u;
inline constexpr const char* RESPUESTA_DEMASIADO_GRANDE = "la respuesta del comando es demasiado grande";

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

// The events waiting for one page. A page that has not loaded, or is loading again (reload, a
// crashed web process), has no listeners: its events wait, in order, until it is ready. UI thread.
class ColaEventos {
public:
    explicit ColaEventos(AnfitrionWeb& anfitrion) : anfitrion_(anfitrion) {}
    ColaEventos(const ColaEventos&) = delete;
    ColaEventos& operator=(const ColaEventos&) = delete;

    // The window the events go to; set once it exists.
    void poner_destino(VentanaNativa* nativa) { nativa_ = nativa; }
    void poner(const std::string& mensaje);
    // The page has loaded or has spoken to the bridge.
    void marcar_lista();
    // The page started loading again: what comes waits for it.
    void reiniciar() { lista_ = confirmada_ = false; }
    bool lista() const { return lista_; }

private:
    struct Pendiente {
        std::uint64_t orden;
        std::string mensaje;
    };
    void bombear();
    void devolver(Pendiente pendiente);
    void reintentar();

    AnfitrionWeb& anfitrion_;
    VentanaNativa* nativa_ = nullptr;
    bool lista_ = false;
    bool confirmada_ = false;            // the page has taken an event since it last loaded
    bool en_vuelo_ = false;              // a first event is on its way
    std::vector<Pendiente> pendientes_;  // by `orden`
    std::uint64_t siguiente_ = 0;
    std::shared_ptr<int> vida_ = std::make_shared<int>(0);
};

// The bridge of one application: its listeners, its command handler and the workers that run the
// commands. `ventanas` is the application's list of windows, in the order they were made.
class Puente {
public:
    Puente(AnfitrionWeb& anfitrion, const ConfiguracionApp& configuracion, const std::vector<VentanaPuente*>& ventanas);
    Puente(const Puente&) = delete;
    Puente& operator=(const Puente&) = delete;

    // Any thread.
    void escuchar(const std::string& evento, Escucha escucha);
    void registrar_comandos(ManejadorComandos manejador);

    // UI thread: one message of a page of `ventana`, sent from the page at `origen`.
    void atender(VentanaPuente& ventana, const std::string& origen, const std::string& texto,
                 std::unique_ptr<RespuestaPagina> respuesta);
    // UI thread. To every window, or to `destino` only; the back-end listeners get it either way.
    // `payload` is JSON text.
    void difundir(const std::string& evento, const std::string& payload, VentanaPuente* destino = nullptr);
    // Whether the address is one of our own pages.
    bool es_propio(const std::string& direccion) const;

private:
    void invocar(VentanaPuente& ventana, const nlohmann::json& mensaje, std::unique_ptr<RespuestaPagina> respuesta);
    void emitir(VentanaPuente& ventana, const nlohmann::json& mensaje, std::unique_ptr<RespuestaPagina> respuesta);
    void operar_ventana(VentanaPuente& ventana, const nlohmann::json& mensaje,
                        std::unique_ptr<RespuestaPagina> respuesta);
    void informar_aplicacion(VentanaPuente& ventana, std::unique_ptr<RespuestaPagina> respuesta);
    VentanaPuente* buscar(const std::string& etiqueta) const;

    AnfitrionWeb& anfitrion_;
    const ConfiguracionApp& configuracion_;
    const std::vector<VentanaPuente*>& ventanas_;

    std::mutex candado_;
    std::multimap<std::string, std::shared_ptr<Escucha>> escuchas_;
    std::shared_ptr<ManejadorComandos> manejador_;

    // Last: its destructor waits for the commands under way, which may still post replies.
    Trabajadores trabajadores_;
};

}  // namespace marco
