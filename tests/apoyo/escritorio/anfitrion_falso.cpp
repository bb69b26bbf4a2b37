#include "apoyo/escritorio/anfitrion_falso.hpp"

#include <algorithm>

namespace pruebas {

namespace {

class RespuestaFalsa final : public RespuestaPagina {
public:
    explicit RespuestaFalsa(std::shared_ptr<Contestacion> destino) : destino_(std::move(destino)) {}
    ~RespuestaFalsa() override {
        if (!destino_->llegada) resolver("null");
    }
    void resolver(const std::string& texto) override { poner(true, texto); }
    void rechazar(const std::string& mensaje) override { poner(false, mensaje); }

private:
    void poner(bool bien, const std::string& texto) {
        if (destino_->llegada) return;
        destino_->llegada = true;
        destino_->bien = bien;
        destino_->texto = texto;
    }
    std::shared_ptr<Contestacion> destino_;
};

}  // namespace

// ---- VentanaFalsa ----

VentanaFalsa::VentanaFalsa(AnfitrionFalso& anfitrion, const OpcionesVentana& opciones, ReceptorVentana& receptor)
    : anfitrion_(anfitrion), opciones_(opciones), receptor_(receptor), visible_(opciones.visible) {}

VentanaFalsa::~VentanaFalsa() { anfitrion_.olvidar(this); }

void VentanaFalsa::cargar(bool con_receptor) {
    empezar_carga();
    direccion_ = opciones_.direccion;
    con_receptor_ = con_receptor;
    receptor_.al_cargar(CargaPagina::Terminada);
}

void VentanaFalsa::empezar_carga() {
    con_receptor_ = false;
    receptor_.al_cargar(CargaPagina::Empezada);
}

std::shared_ptr<Contestacion> VentanaFalsa::enviar(const std::string& texto, const std::string& origen) {
    auto contestacion = std::make_shared<Contestacion>();
    receptor_.al_mensaje(origen.empty() ? opciones_.direccion : origen, texto,
                         std::make_unique<RespuestaFalsa>(contestacion));
    return contestacion;
}

void VentanaFalsa::mostrar() {
    operaciones_.push_back("mostrar");
    visible_ = true;
}
void VentanaFalsa::presentar() {
    operaciones_.push_back("presentar");
    visible_ = true;
}
void VentanaFalsa::ocultar() {
    operaciones_.push_back("ocultar");
    visible_ = false;
}

Hecho VentanaFalsa::mover(int x, int y) {
    operaciones_.push_back("mover " + std::to_string(x) + " " + std::to_string(y));
    x_ = x;
    y_ = y;
    return {};
}

std::optional<VentanaNativa::Geometria> VentanaFalsa::geometria() const {
    if (!visible_) return std::nullopt;
    return Geometria{x_, y_, opciones_.ancho, opciones_.alto};
}

// Like a web view, the answer comes later, on the UI thread.
void VentanaFalsa::entregar(const std::string& mensaje, std::function<void(bool)> hecho) {
    const bool entregado = con_receptor_;
    if (entregado) entregados_.push_back(mensaje);
    anfitrion_.publicar([hecho = std::move(hecho), entregado] { hecho(entregado); });
}

// ---- AnfitrionFalso ----

AnfitrionFalso::AnfitrionFalso() : hilo_ui_(std::this_thread::get_id()) {}

AnfitrionFalso::~AnfitrionFalso() = default;

Resultado<std::unique_ptr<VentanaNativa>> AnfitrionFalso::crear_ventana(const OpcionesVentana& opciones,
                                                                        ReceptorVentana& receptor) {
    auto v = std::make_unique<VentanaFalsa>(*this, opciones, receptor);
    ventanas_.push_back(v.get());
    return std::unique_ptr<VentanaNativa>(std::move(v));
}

void AnfitrionFalso::olvidar(VentanaFalsa* ventana) {
    ventanas_.erase(std::remove(ventanas_.begin(), ventanas_.end(), ventana), ventanas_.end());
}

void AnfitrionFalso::publicar(std::function<void()> tarea) {
    {
        std::lock_guard<std::mutex> c(candado_);
        tareas_.push_back(std::move(tarea));
    }
    hay_tarea_.notify_all();
}

void AnfitrionFalso::publicar_tras(int ms, std::function<void()> tarea) {
    temporizadas_.push_back({reloj_ms_ + std::max(ms, 0), siguiente_++, std::move(tarea)});
}

void AnfitrionFalso::correr() {
    for (;;) {
        std::function<void()> tarea;
        {
            std::unique_lock<std::mutex> c(candado_);
            hay_tarea_.wait(c, [&] { return salir_ || !tareas_.empty(); });
            if (tareas_.empty()) {
                salir_ = false;
                return;
            }
            tarea = std::move(tareas_.front());
            tareas_.pop_front();
        }
        tarea();
    }
}

void AnfitrionFalso::salir() {
    {
        std::lock_guard<std::mutex> c(candado_);
        salir_ = true;
    }
    hay_tarea_.notify_all();
}

std::size_t AnfitrionFalso::correr_pendientes() {
    std::size_t n = 0;
    for (;;) {
        std::function<void()> tarea;
        {
            std::lock_guard<std::mutex> c(candado_);
            if (tareas_.empty()) return n;
            tarea = std::move(tareas_.front());
            tareas_.pop_front();
        }
        tarea();
        ++n;
    }
}

void AnfitrionFalso::avanzar(int ms) {
    const long long hasta = reloj_ms_ + std::max(ms, 0);
    for (;;) {
        correr_pendientes();
        auto primera = std::min_element(temporizadas_.begin(), temporizadas_.end(), [](auto& a, auto& b) {
            return a.cuando != b.cuando ? a.cuando < b.cuando : a.orden < b.orden;
        });
        if (primera == temporizadas_.end() || primera->cuando > hasta) break;
        reloj_ms_ = primera->cuando;
        auto tarea = std::move(primera->tarea);
        temporizadas_.erase(primera);
        tarea();
    }
    reloj_ms_ = hasta;
}

bool AnfitrionFalso::esperar(const std::function<bool()>& condicion, int ms) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        correr_pendientes();
        if (condicion()) return true;
        std::unique_lock<std::mutex> c(candado_);
        if (!hay_tarea_.wait_until(c, limite, [&] { return !tareas_.empty(); })) return condicion();
    }
}

VentanaFalsa* AnfitrionFalso::ventana(const std::string& etiqueta) const {
    for (auto* v : ventanas_)
        if (v->opciones().etiqueta == etiqueta) return v;
    return nullptr;
}

std::optional<RecursoServido> AnfitrionFalso::pedir(const std::string& ruta) const {
    if (!proveedor_) return std::nullopt;
    return proveedor_(ruta);
}

}  // namespace pruebas
