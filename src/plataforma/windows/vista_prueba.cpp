#include "plataforma/windows/vista_prueba.hpp"

#include "comun/informe.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <deque>

namespace {

constexpr wchar_t CLASE[] = L"SibraVistaPrueba";
constexpr UINT WM_CARGAR = WM_APP + 1;
constexpr UINT WM_ENTREGAR = WM_APP + 2;

}  // namespace

// A child window stands in for the web view's own: it fills the area it is given and carries, through
// its messages, what a real view does later on the UI thread (the load, the delivery's answer). In a
// pop-up, whose view is drawn by composition, a message-only window carries them instead.
class VistaPrueba final : public VistaWeb {
public:
    VistaPrueba(std::shared_ptr<RegistroVistas> registro, std::size_t indice, ReceptorVentana& receptor,
                std::string direccion, bool compuesta)
        : registro_(std::move(registro)), indice_(indice), receptor_(receptor), direccion_(std::move(direccion)),
          compuesta_(compuesta) {}

    ~VistaPrueba() override {
        if (hijo_) {
            SetWindowLongPtrW(hijo_, GWLP_USERDATA, 0);
            DestroyWindow(hijo_);
        }
    }

    Hecho construir(HWND ventana) {
        static const bool registrada = [] {
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.lpfnWndProc = procedimiento;
            c.hInstance = GetModuleHandleW(nullptr);
            c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            c.hbrBackground = CreateSolidBrush(RGB(0x17, 0x11, 0x26));
            c.lpszClassName = CLASE;
            return RegisterClassExW(&c) != 0;
        }();
        (void)registrada;
        hijo_ = CreateWindowExW(0, CLASE, L"", compuesta_ ? 0 : WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                compuesta_ ? HWND_MESSAGE : ventana, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hijo_)
            return fallo("no se pudo crear la vista de prueba: " + detalle::texto_error_windows(GetLastError()));
        SetWindowLongPtrW(hijo_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        PostMessageW(hijo_, WM_CARGAR, 0, 0);
        return {};
    }

    void ajustar(const RECT& area, double escala) override {
        if (!compuesta_) MoveWindow(hijo_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        registro_->cambiar(indice_, [&](RegistroVistas::Vista& v) {
            v.areas.push_back(area);
            v.escalas.push_back(escala);
        });
    }
    void mostrar(bool si) override {
        registro_->cambiar(indice_, [&](RegistroVistas::Vista& v) { v.mostrada.push_back(si); });
    }
    void enfocar() override {
        if (!compuesta_) SetFocus(hijo_);
        registro_->cambiar(indice_, [](RegistroVistas::Vista& v) { ++v.enfoques; });
    }
    void entregar(const std::string& mensaje, std::function<void(bool)> hecho) override {
        registro_->cambiar(indice_, [&](RegistroVistas::Vista& v) { v.mensajes.push_back(mensaje); });
        respuestas_.push_back(std::move(hecho));
        PostMessageW(hijo_, WM_ENTREGAR, 0, 0);
    }
    std::string direccion() const override { return direccion_; }
    bool raton(UINT mensaje, WPARAM, LPARAM) override {
        if (!compuesta_) return false;
        registro_->cambiar(indice_, [&](RegistroVistas::Vista& v) { v.raton.push_back(mensaje); });
        return true;
    }

private:
    static LRESULT CALLBACK procedimiento(HWND v, UINT m, WPARAM wp, LPARAM lp) {
        auto* yo = reinterpret_cast<VistaPrueba*>(GetWindowLongPtrW(v, GWLP_USERDATA));
        if (!yo || (m != WM_CARGAR && m != WM_ENTREGAR)) return DefWindowProcW(v, m, wp, lp);
        try {
            if (m == WM_CARGAR) {
                yo->receptor_.al_cargar(CargaPagina::Empezada);
                yo->receptor_.al_cargar(CargaPagina::Terminada);
            } else if (!yo->respuestas_.empty()) {
                auto hecho = std::move(yo->respuestas_.front());
                yo->respuestas_.pop_front();
                if (hecho) hecho(true);
            }
        } catch (...) {
            informar_excepcion("[marco] la vista de prueba");
        }
        return 0;
    }

    std::shared_ptr<RegistroVistas> registro_;
    std::size_t indice_;
    ReceptorVentana& receptor_;
    std::string direccion_;
    const bool compuesta_;
    HWND hijo_ = nullptr;
    std::deque<std::function<void(bool)>> respuestas_;
};

std::vector<RegistroVistas::Vista> RegistroVistas::vistas() const {
    std::lock_guard c(candado_);
    return vistas_;
}

std::optional<RegistroVistas::Vista> RegistroVistas::vista(const std::string& etiqueta) const {
    std::lock_guard c(candado_);
    for (const auto& v : vistas_)
        if (v.etiqueta == etiqueta) return v;
    return std::nullopt;
}

bool RegistroVistas::recursos_servidos() const {
    std::lock_guard c(candado_);
    return recursos_;
}

void FabricaVistasPrueba::servir_recursos(ProveedorRecursos proveedor) {
    std::lock_guard c(registro_->candado_);
    if (proveedor) registro_->recursos_ = true;
}

Resultado<std::unique_ptr<VistaWeb>> FabricaVistasPrueba::crear(HWND ventana, const OpcionesVentana& opciones,
                                                                ReceptorVentana& receptor) {
    std::size_t indice = 0;
    {
        std::lock_guard c(registro_->candado_);
        indice = registro_->vistas_.size();
        registro_->vistas_.push_back({ventana, opciones.etiqueta, opciones.direccion, {}, {}, {}, 0, {}, {}});
    }
    auto vista = std::make_unique<VistaPrueba>(registro_, indice, receptor, opciones.direccion, !opciones.enfocable);
    if (auto hecho = vista->construir(ventana); !hecho) return hecho.fallo();
    return std::unique_ptr<VistaWeb>(std::move(vista));
}
