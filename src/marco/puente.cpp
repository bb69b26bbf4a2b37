#include "marco/puente.hpp"

#include "comun/informe.hpp"
#include "comun/json.hpp"
#include "comun/texto.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace marco {

namespace {

using nlohmann::json;

std::string volcar(const json& valor) { return valor.dump(-1, ' ', false, json::error_handler_t::replace); }

// Through the bounded reader: a message nested deeper than any page sends would be copied, dumped and
// destroyed by recursion, one stack frame per level, until the UI process dies.
std::optional<json> leer(const std::string& texto) {
    if (texto.size() > TOPE_MENSAJE_PAGINA) return std::nullopt;
    auto mensaje = leer_json(texto);
    if (!mensaje) return std::nullopt;
    return std::move(*mensaje);
}

std::string texto_de(const json& objeto, const char* clave) {
    auto it = objeto.find(clave);
    return it != objeto.end() && it->is_string() ? it->get<std::string>() : std::string();
}

constexpr const char* MENSAJE_NO_VALIDO = "mensaje no válido";

}  // namespace

std::string error_comando_desconocido(const std::string& comando) { return "el comando " + comando + " no existe"; }

std::string error_ventana_desconocida(const std::string& etiqueta) {
    return "no hay ninguna ventana \"" + etiqueta + "\" a la que enviar el evento";
}

// ---- RespuestaComando ----

RespuestaComando::RespuestaComando(std::function<void(std::function<void()>)> publicar,
                                   std::unique_ptr<RespuestaPagina> pagina)
    : publicar_(std::move(publicar)), pagina_(std::move(pagina)) {}

RespuestaComando::~RespuestaComando() { enviar(false, "el comando terminó sin respuesta"); }

void RespuestaComando::exito(std::string json_texto) { enviar(true, std::move(json_texto)); }
void RespuestaComando::error(std::string mensaje) { enviar(false, std::move(mensaje)); }

void RespuestaComando::enviar(bool bien, std::string texto) {
    std::shared_ptr<RespuestaPagina> pagina;
    {
        std::lock_guard<std::mutex> c(candado_);
        pagina = std::move(pagina_);
        pagina_.reset();
    }
    if (!pagina) return;
    if (bien && texto.size() > TOPE_RESPUESTA_COMANDO) {
        informar("[marco] respuesta de " + std::to_string(texto.size()) + " bytes rechazada");
        bien = false;
        texto = RESPUESTA_DEMASIADO_GRANDE;
    }
    if (!bien) texto = extracto(texto, TOPE_MENSAJE_ERROR);
    // The page's reply object belongs to the UI thread: answered and released there.
    publicar_([pagina, bien, texto = std::move(texto)] {
        if (bien) pagina->resolver(texto);
        else pagina->rechazar(texto);
    });
}

// ---- ColaEventos ----

void ColaEventos::poner(const std::string& mensaje) {
    pendientes_.push_back({siguiente_++, mensaje});
    bombear();
}

void ColaEventos::marcar_lista() {
    if (lista_) return;
    lista_ = true;
    bombear();
}

// Until a page has taken one event, the events go one at a time: a page whose script has not yet
// defined its receiver (it is still loading) turns the first one back, and it is tried again
// shortly, so nothing is lost and the order holds. Afterwards they go as they come; one turned back
// then (the page lost its receiver) goes back to its place, and the page to one at a time.
void ColaEventos::bombear() {
    if (!lista_ || !nativa_ || pendientes_.empty()) return;
    std::weak_ptr<int> vida = vida_;
    if (confirmada_) {
        auto lote = std::move(pendientes_);
        pendientes_.clear();
        for (auto& p : lote)
            nativa_->entregar(p.mensaje, [this, vida, p](bool entregado) {
                if (entregado || !vida.lock()) return;
                devolver(p);
                if (confirmada_) {
                    confirmada_ = false;
                    reintentar();
                }
            });
        return;
    }
    if (en_vuelo_) return;
    en_vuelo_ = true;
    nativa_->entregar(pendientes_.front().mensaje, [this, vida, orden = pendientes_.front().orden](bool entregado) {
        if (!vida.lock()) return;
        en_vuelo_ = false;
        if (!entregado) {
            reintentar();
            return;
        }
        auto it = std::find_if(pendientes_.begin(), pendientes_.end(),
                               [&](const Pendiente& p) { return p.orden == orden; });
        if (it != pendientes_.end()) pendientes_.erase(it);
        confirmada_ = true;
        bombear();
    });
}

void ColaEventos::devolver(Pendiente pendiente) {
    auto it = std::lower_bound(pendientes_.begin(), pendientes_.end(), pendiente.orden,
                               [](const Pendiente& p, std::uint64_t orden) { return p.orden < orden; });
    pendientes_.insert(it, std::move(pendiente));
}

void ColaEventos::reintentar() {
    std::weak_ptr<int> vida = vida_;
    anfitrion_.publicar_tras(50, [this, vida] {
        if (vida.lock()) bombear();
    });
}

// ---- Puente ----

Puente::Puente(AnfitrionWeb& anfitrion, const ConfiguracionApp& configuracion,
               const std::vector<VentanaPuente*>& ventanas)
    : anfitrion_(anfitrion), configuracion_(configuracion), ventanas_(ventanas) {}

void Puente::escuchar(const std::string& evento, Escucha escucha) {
    std::lock_guard<std::mutex> c(candado_);
    escuchas_.emplace(evento, std::make_shared<Escucha>(std::move(escucha)));
}

void Puente::registrar_comandos(ManejadorComandos manejador) {
    std::lock_guard<std::mutex> c(candado_);
    manejador_ = std::make_shared<ManejadorComandos>(std::move(manejador));
}

bool Puente::es_propio(const std::string& direccion) const {
    const std::string prefijo = anfitrion_.origen() + "/";
    return direccion.compare(0, prefijo.size(), prefijo) == 0;
}

VentanaPuente* Puente::buscar(const std::string& etiqueta) const {
    for (VentanaPuente* v : ventanas_)
        if (v->etiqueta() == etiqueta) return v;
    return nullptr;
}

void Puente::difundir(const std::string& evento, const std::string& payload, VentanaPuente* destino) {
    if (payload.size() > TOPE_CARGA_EVENTO) {
        informar(fmt::format("[marco] evento {} de {} bytes descartado", extracto(evento, 100), payload.size()));
        return;
    }
    std::vector<std::shared_ptr<Escucha>> llamar;
    {
        std::lock_guard<std::mutex> c(candado_);
        auto [desde, hasta] = escuchas_.equal_range(evento);
        for (auto it = desde; it != hasta; ++it) llamar.push_back(it->second);
    }
    for (auto& e : llamar) {
        try {
            (*e)(payload);
        } catch (...) {
            informar_excepcion("[marco] la escucha del evento " + evento);
        }
    }
    // The payload is already JSON text: nested as it is, not parsed again.
    const std::string completo = "{\"tipo\":\"evento\",\"evento\":" + volcar(json(evento)) + ",\"payload\":" + payload +
                                 "}";
    if (destino) {
        destino->cola().poner(completo);
        return;
    }
    for (VentanaPuente* v : ventanas_) v->cola().poner(completo);
}

void Puente::atender(VentanaPuente& ventana, const std::string& origen, const std::string& texto,
                     std::unique_ptr<RespuestaPagina> respuesta) {
    if (!es_propio(origen)) {
        respuesta->rechazar("origen no permitido");
        return;
    }
    ventana.cola().marcar_lista();
    auto mensaje = leer(texto);
    if (!mensaje || !mensaje->is_object()) {
        respuesta->rechazar(MENSAJE_NO_VALIDO);
        return;
    }
    const std::string tipo = texto_de(*mensaje, "tipo");
    if (tipo == "invocar") invocar(ventana, *mensaje, std::move(respuesta));
    else if (tipo == "emitir") emitir(ventana, *mensaje, std::move(respuesta));
    else if (tipo == "ventana") operar_ventana(ventana, *mensaje, std::move(respuesta));
    else if (tipo == "aplicacion") informar_aplicacion(ventana, std::move(respuesta));
    else respuesta->rechazar(MENSAJE_NO_VALIDO);
}

void Puente::invocar(VentanaPuente& ventana, const json& mensaje, std::unique_ptr<RespuestaPagina> respuesta) {
    auto comando = mensaje.find("comando");
    if (comando == mensaje.end() || !comando->is_string()) {
        respuesta->rechazar(MENSAJE_NO_VALIDO);
        return;
    }
    LlamadaComando llamada;
    llamada.comando = comando->get<std::string>();
    if (auto args = mensaje.find("args"); args != mensaje.end()) llamada.argumentos = *args;
    llamada.ventana = ventana.etiqueta();
    AnfitrionWeb* anfitrion = &anfitrion_;
    auto r = std::make_shared<RespuestaComando>(
        [anfitrion](std::function<void()> t) { anfitrion->publicar(std::move(t)); }, std::move(respuesta));
    std::shared_ptr<ManejadorComandos> manejador;
    {
        std::lock_guard<std::mutex> c(candado_);
        manejador = manejador_;
    }
    // On a worker: a slow command never holds up the window nor the next command.
    bool enviada = trabajadores_.enviar([manejador, llamada = std::move(llamada), r]() mutable {
        try {
            if (!manejador || !*manejador || !(*manejador)(llamada, r))
                r->error(error_comando_desconocido(llamada.comando));
        } catch (const std::exception& e) {
            r->error(std::string("el comando terminó de forma anormal: ") + e.what());
        } catch (...) {
            r->error("el comando terminó de forma anormal");
        }
    });
    if (!enviada) r->error("no se pudo atender el comando");
}

void Puente::emitir(VentanaPuente& ventana, const json& mensaje, std::unique_ptr<RespuestaPagina> respuesta) {
    if (!configuracion_.permite(ventana.etiqueta(), PERMISO_EVENTOS)) {
        respuesta->rechazar("la ventana " + ventana.etiqueta() + " no puede emitir eventos");
        return;
    }
    const std::string evento = texto_de(mensaje, "evento");
    if (evento.empty()) {
        respuesta->rechazar(MENSAJE_NO_VALIDO);
        return;
    }
    // With a target, the event goes to that window only (and to the back-end listeners).
    VentanaPuente* destino = nullptr;
    if (auto d = mensaje.find("destino"); d != mensaje.end()) {
        if (!d->is_string()) {
            respuesta->rechazar(MENSAJE_NO_VALIDO);
            return;
        }
        destino = buscar(d->get<std::string>());
        if (!destino) {
            respuesta->rechazar(error_ventana_desconocida(d->get<std::string>()));
            return;
        }
    }
    auto payload = mensaje.find("payload");
    std::string payload_texto = payload == mensaje.end() ? "null" : volcar(*payload);
    if (payload_texto.size() > TOPE_CARGA_EVENTO) {
        respuesta->rechazar("la carga del evento es demasiado grande");
        return;
    }
    respuesta->resolver("null");
    difundir(evento, payload_texto, destino);
}

void Puente::operar_ventana(VentanaPuente& ventana, const json& mensaje, std::unique_ptr<RespuestaPagina> respuesta) {
    const std::string operacion = texto_de(mensaje, "operacion");
    using Op = void (VentanaNativa::*)();
    static const std::map<std::string, Op> operaciones = {
        {"arrastrar", &VentanaNativa::iniciar_arrastre},
        {"minimizar", &VentanaNativa::minimizar},
        {"maximizar", &VentanaNativa::alternar_maximizado},
        {"ocultar", &VentanaNativa::ocultar},
    };
    auto op = operaciones.find(operacion);
    if (op == operaciones.end()) {
        respuesta->rechazar("operación de ventana desconocida: " + operacion);
        return;
    }
    if (!configuracion_.permite(ventana.etiqueta(), "ventana:" + operacion)) {
        respuesta->rechazar("la ventana " + ventana.etiqueta() + " no tiene permiso para " + operacion);
        return;
    }
    respuesta->resolver("null");
    (ventana.nativa().*(op->second))();
}

// The application's information, the maker's site included: the pages read it from here at run
// time instead of carrying an address of their own.
void Puente::informar_aplicacion(VentanaPuente& ventana, std::unique_ptr<RespuestaPagina> respuesta) {
    if (!configuracion_.permite(ventana.etiqueta(), PERMISO_PREDETERMINADO)) {
        respuesta->rechazar("la ventana " + ventana.etiqueta() + " no puede leer la información de la aplicación");
        return;
    }
    respuesta->resolver(volcar(json{{"identificador", configuracion_.identificador},
                                    {"nombre", configuracion_.nombre_producto},
                                    {"sitio_web", configuracion_.sitio_web},
                                    {"version", configuracion_.version}}));
}

}  // namespace marco
