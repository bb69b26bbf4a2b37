#include "marco/aplicacion.hpp"

#include "comun/informe.hpp"
#include "comun/texto.hpp"
#include "plataforma/navegador.hpp"

#include <fmt/format.h>

#include <condition_variable>

namespace marco {

namespace {

using nlohmann::json;

std::string volcar(const json& valor) { return valor.dump(-1, ' ', false, json::error_handler_t::replace); }

std::optional<json> leer(const std::string& texto) {
    try {
        return json::parse(texto);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::string texto_de(const json& objeto, const char* clave) {
    auto it = objeto.find(clave);
    return it != objeto.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string error_comando_desconocido(const std::string& comando) {
    return "el comando " + comando + " no existe";
}

std::string error_ventana_desconocida(const std::string& etiqueta) {
    return "no hay ninguna ventana \"" + etiqueta + "\" a la que enviar el evento";
}

// ---- Ventana ----

void Ventana::mostrar() {
    app_.publicar_en_ui([this] { nativa_->mostrar(); });
}
void Ventana::presentar() {
    app_.publicar_en_ui([this] { nativa_->presentar(); });
}
void Ventana::ocultar() {
    app_.publicar_en_ui([this] { nativa_->ocultar(); });
}
void Ventana::poner_encima() {
    app_.publicar_en_ui([this] { nativa_->poner_encima(); });
}
void Ventana::poner_en_barra_tareas(bool si) {
    app_.publicar_en_ui([this, si] { nativa_->poner_en_barra_tareas(si); });
}
void Ventana::minimizar() {
    app_.publicar_en_ui([this] { nativa_->minimizar(); });
}
void Ventana::alternar_maximizado() {
    app_.publicar_en_ui([this] { nativa_->alternar_maximizado(); });
}
bool Ventana::visible() const { return nativa_->visible(); }
std::optional<Monitor> Ventana::monitor() const { return nativa_->monitor(); }
Hecho Ventana::mover(int x, int y) { return nativa_->mover(x, y); }

void Ventana::entregar(const std::string& mensaje) {
    pendientes_.push_back(mensaje);
    bombear();
}

// Until a page has taken one event, the events go one at a time: a page whose script has not yet
// defined its receiver (it is still loading) turns the first one back, and it is tried again
// shortly, so nothing is lost and the order holds. Afterwards they go as they come.
void Ventana::bombear() {
    if (!lista_ || pendientes_.empty()) return;
    std::weak_ptr<int> vida = vida_;
    if (confirmada_) {
        auto pendientes = std::move(pendientes_);
        pendientes_.clear();
        for (auto& m : pendientes)
            nativa_->entregar(m, [this, vida, m](bool entregado) {
                if (entregado || !vida.lock()) return;
                pendientes_.insert(pendientes_.begin(), m);  // the page is loading again
            });
        return;
    }
    if (en_vuelo_) return;
    en_vuelo_ = true;
    nativa_->entregar(pendientes_.front(), [this, vida](bool entregado) {
        if (!vida.lock()) return;
        en_vuelo_ = false;
        if (entregado) {
            if (!pendientes_.empty()) pendientes_.erase(pendientes_.begin());
            confirmada_ = true;
            bombear();
            return;
        }
        app_.anfitrion_.publicar_tras(50, [this, vida] {
            if (vida.lock()) bombear();
        });
    });
}

void Ventana::marcar_lista() {
    if (lista_) return;
    lista_ = true;
    bombear();
}

void Ventana::al_mensaje(const std::string& origen, const std::string& texto,
                         std::unique_ptr<RespuestaPagina> respuesta) {
    app_.atender(*this, origen, texto, std::move(respuesta));
}

void Ventana::al_cargar(CargaPagina estado) {
    // A page that is loading again (reload, crashed web process) has lost its listeners: hold the
    // events until it is back. A page is ready once it has loaded or has spoken to the bridge.
    if (!nativa_) return;  // still being built
    if (estado == CargaPagina::Empezada) lista_ = confirmada_ = false;
    else if (app_.es_propio(nativa_->direccion())) marcar_lista();
}

bool Ventana::al_navegar(const std::string& direccion, bool ventana_nueva) {
    return app_.navegar(direccion, ventana_nueva);
}

void Ventana::al_pedir_cierre() {
    if (app_.al_cerrar_) app_.al_cerrar_(*this);
    else nativa_->ocultar();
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

// ---- Aplicacion ----

Aplicacion::Aplicacion(AnfitrionWeb& anfitrion, const ConfiguracionApp& configuracion, const TablaRecursos& recursos,
                       Navegador* navegador)
    : anfitrion_(anfitrion), configuracion_(configuracion), recursos_(recursos), navegador_(navegador) {
    anfitrion_.servir_recursos([this](const std::string& ruta) -> std::optional<RecursoServido> {
        auto r = recursos_.servir(ruta);
        if (!r) return std::nullopt;
        return RecursoServido{std::move(r->bytes), std::move(r->tipo)};
    });
}

Aplicacion::~Aplicacion() {
    anfitrion_.servir_recursos(nullptr);
}

Hecho Aplicacion::crear_ventanas_configuradas() {
    for (const auto& d : configuracion_.ventanas) {
        auto v = crear_ventana(d);
        if (!v) return v.fallo();
    }
    return {};
}

Resultado<Ventana*> Aplicacion::crear_ventana(const DefinicionVentana& d) {
    if (ventanas_.count(d.etiqueta)) return fallo("ya existe una ventana " + d.etiqueta);
    OpcionesVentana o;
    o.etiqueta = d.etiqueta;
    o.titulo = d.titulo;
    o.direccion = anfitrion_.origen() + (d.pagina.empty() || d.pagina[0] != '/' ? "/" : "") + d.pagina;
    o.ancho = d.ancho;
    o.alto = d.alto;
    o.ancho_minimo = d.ancho_minimo;
    o.alto_minimo = d.alto_minimo;
    o.visible = d.visible;
    o.decorada = d.decorada;
    o.transparente = d.transparente;
    o.siempre_encima = d.siempre_encima;
    o.enfocable = d.enfocable;
    o.redimensionable = d.redimensionable;
    o.en_barra_tareas = d.en_barra_tareas;
    o.icono_rgba = configuracion_.icono_rgba;
    o.icono_lado = configuracion_.lado_icono;
    std::unique_ptr<Ventana> ventana(new Ventana(*this, d.etiqueta));
    auto nativa = anfitrion_.crear_ventana(o, *ventana);
    if (!nativa) return nativa.fallo();
    ventana->nativa_ = std::move(nativa.valor());
    Ventana* puntero = ventana.get();
    ventanas_.emplace(d.etiqueta, std::move(ventana));
    orden_.push_back(puntero);
    return puntero;
}

Ventana* Aplicacion::ventana(const std::string& etiqueta) {
    auto it = ventanas_.find(etiqueta);
    return it == ventanas_.end() ? nullptr : it->second.get();
}

void Aplicacion::publicar_en_ui(std::function<void()> tarea) {
    if (anfitrion_.en_hilo_ui()) {
        try {
            tarea();
        } catch (...) {
            informar_excepcion("[marco] una tarea del hilo de la interfaz");
        }
        return;
    }
    anfitrion_.publicar(std::move(tarea));
}

void Aplicacion::en_ui_y_esperar(const std::function<void()>& tarea) {
    if (anfitrion_.en_hilo_ui()) {
        try {
            tarea();
        } catch (...) {
            informar_excepcion("[marco] una tarea del hilo de la interfaz");
        }
        return;
    }
    struct Espera {
        std::mutex candado;
        std::condition_variable hecho;
        bool listo = false;
    };
    auto espera = std::make_shared<Espera>();
    anfitrion_.publicar([espera, &tarea] {
        try {
            tarea();
        } catch (...) {
            informar_excepcion("[marco] una tarea del hilo de la interfaz");
        }
        std::lock_guard<std::mutex> c(espera->candado);
        espera->listo = true;
        espera->hecho.notify_all();
    });
    std::unique_lock<std::mutex> c(espera->candado);
    espera->hecho.wait(c, [&] { return espera->listo; });
}

void Aplicacion::emitir(const std::string& evento, const json& payload) {
    std::string texto = volcar(payload);
    std::weak_ptr<int> vida = vida_;
    publicar_en_ui([this, vida, evento, texto = std::move(texto)] {
        if (vida.lock()) difundir(evento, texto);
    });
}

void Aplicacion::escuchar(const std::string& evento, Escucha escucha) {
    std::lock_guard<std::mutex> c(candado_);
    escuchas_.emplace(evento, std::make_shared<Escucha>(std::move(escucha)));
}

void Aplicacion::registrar_comandos(ManejadorComandos manejador) {
    std::lock_guard<std::mutex> c(candado_);
    manejador_ = std::make_shared<ManejadorComandos>(std::move(manejador));
}

void Aplicacion::al_pedir_cierre(std::function<void(Ventana&)> manejador) { al_cerrar_ = std::move(manejador); }

bool Aplicacion::es_propio(const std::string& direccion) const {
    const std::string prefijo = anfitrion_.origen() + "/";
    return direccion.compare(0, prefijo.size(), prefijo) == 0;
}

// UI thread.
void Aplicacion::difundir(const std::string& evento, const std::string& payload, Ventana* destino) {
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
    const std::string completo =
        "{\"tipo\":\"evento\",\"evento\":" + volcar(json(evento)) + ",\"payload\":" + payload + "}";
    if (destino) {
        destino->entregar(completo);
        return;
    }
    for (Ventana* v : orden_) v->entregar(completo);
}

bool Aplicacion::navegar(const std::string& direccion, bool ventana_nueva) {
    if (!ventana_nueva && es_propio(direccion)) return true;
    // Links to the maker's site go to the system browser; anything else goes nowhere.
    const std::string& sitio = configuracion_.sitio_web;
    if (navegador_ && !sitio.empty() && direccion.compare(0, sitio.size(), sitio) == 0) (void)navegador_->abrir(direccion);
    return false;
}

// UI thread: one message of the page bridge.
void Aplicacion::atender(Ventana& ventana, const std::string& origen, const std::string& texto,
                         std::unique_ptr<RespuestaPagina> respuesta) {
    if (!es_propio(origen)) {
        respuesta->rechazar("origen no permitido");
        return;
    }
    ventana.marcar_lista();
    auto mensaje = leer(texto);
    if (!mensaje || !mensaje->is_object()) {
        respuesta->rechazar("mensaje no válido");
        return;
    }
    const std::string tipo = texto_de(*mensaje, "tipo");
    if (tipo == "invocar") {
        auto comando = mensaje->find("comando");
        if (comando == mensaje->end() || !comando->is_string()) {
            respuesta->rechazar("mensaje no válido");
            return;
        }
        LlamadaComando llamada;
        llamada.comando = comando->get<std::string>();
        auto args = mensaje->find("args");
        if (args != mensaje->end()) llamada.argumentos = *args;
        llamada.ventana = ventana.etiqueta();
        AnfitrionWeb* anfitrion = &anfitrion_;
        auto r = std::make_shared<RespuestaComando>(
            [anfitrion](std::function<void()> t) { anfitrion->publicar(std::move(t)); }, std::move(respuesta));
        std::shared_ptr<ManejadorComandos> manejador;
        {
            std::lock_guard<std::mutex> c(candado_);
            manejador = manejador_;
        }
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
        return;
    }
    if (tipo == "emitir") {
        if (!configuracion_.permite(ventana.etiqueta(), PERMISO_EVENTOS)) {
            respuesta->rechazar("la ventana " + ventana.etiqueta() + " no puede emitir eventos");
            return;
        }
        const std::string evento = texto_de(*mensaje, "evento");
        if (evento.empty()) {
            respuesta->rechazar("mensaje no válido");
            return;
        }
        // With a target, the event goes to that window only (and to the back-end listeners).
        Ventana* destino = nullptr;
        if (auto d = mensaje->find("destino"); d != mensaje->end()) {
            if (!d->is_string()) {
                respuesta->rechazar("mensaje no válido");
                return;
            }
            destino = this->ventana(d->get<std::string>());
            if (!destino) {
                respuesta->rechazar(error_ventana_desconocida(d->get<std::string>()));
                return;
            }
        }
        auto payload = mensaje->find("payload");
        std::string payload_texto = payload == mensaje->end() ? "null" : volcar(*payload);
        if (payload_texto.size() > TOPE_CARGA_EVENTO) {
            respuesta->rechazar("la carga del evento es demasiado grande");
            return;
        }
        respuesta->resolver("null");
        difundir(evento, payload_texto, destino);
        return;
    }
    if (tipo == "ventana") {
        const std::string operacion = texto_de(*mensaje, "operacion");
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
        return;
    }
    if (tipo == "aplicacion") {
        // The application's information, the maker's site included: the pages read it from here at run
        // time instead of carrying an address of their own.
        if (!configuracion_.permite(ventana.etiqueta(), PERMISO_PREDETERMINADO)) {
            respuesta->rechazar("la ventana " + ventana.etiqueta() + " no puede leer la información de la aplicación");
            return;
        }
        respuesta->resolver(volcar(json{{"identificador", configuracion_.identificador},
                                        {"nombre", configuracion_.nombre_producto},
                                        {"sitio_web", configuracion_.sitio_web},
                                        {"version", configuracion_.version}}));
        return;
    }
    respuesta->rechazar("mensaje no válido");
}

}  // namespace marco
