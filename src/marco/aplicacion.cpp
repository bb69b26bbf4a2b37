#include "marco/aplicacion.hpp"

#include "comun/informe.hpp"
#include "plataforma/navegador.hpp"

#include <condition_variable>

namespace marco {

using nlohmann::json;

Aplicacion::Aplicacion(AnfitrionWeb& anfitrion, const ConfiguracionApp& configuracion, const TablaRecursos& recursos,
                       Navegador* navegador)
    : anfitrion_(anfitrion), configuracion_(configuracion), recursos_(recursos), navegador_(navegador),
      puente_(anfitrion, configuracion, orden_) {
    anfitrion_.servir_recursos([this](const std::string& ruta) -> std::optional<RecursoServido> {
        auto r = recursos_.servir(ruta);
        if (!r) return std::nullopt;
        return RecursoServido{std::move(r->bytes), std::move(r->tipo)};
    });
}

Aplicacion::~Aplicacion() { anfitrion_.servir_recursos(nullptr); }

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
    std::unique_ptr<Ventana> ventana(new Ventana(*this, anfitrion_, d.etiqueta));
    auto nativa = anfitrion_.crear_ventana(o, *ventana);
    if (!nativa) return nativa.fallo();
    ventana->nativa_ = std::move(nativa.valor());
    ventana->cola_.poner_destino(ventana->nativa_.get());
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
    std::string texto = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    std::weak_ptr<int> vida = vida_;
    publicar_en_ui([this, vida, evento, texto = std::move(texto)] {
        if (vida.lock()) puente_.difundir(evento, texto);
    });
}

void Aplicacion::escuchar(const std::string& evento, Escucha escucha) { puente_.escuchar(evento, std::move(escucha)); }

void Aplicacion::registrar_comandos(ManejadorComandos manejador) { puente_.registrar_comandos(std::move(manejador)); }

void Aplicacion::al_pedir_cierre(std::function<void(Ventana&)> manejador) { al_cerrar_ = std::move(manejador); }

bool Aplicacion::navegar(const std::string& direccion, bool ventana_nueva) {
    if (!ventana_nueva && puente_.es_propio(direccion)) return true;
    // Links to the maker's site go to the system browser; anything else goes nowhere.
    const std::string& sitio = configuracion_.sitio_web;
    if (navegador_ && !sitio.empty() && direccion.compare(0, sitio.size(), sitio) == 0)
        (void)navegador_->abrir(direccion);
    return false;
}

}  // namespace marco
