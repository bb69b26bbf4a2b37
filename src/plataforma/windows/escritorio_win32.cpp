// The Win32 desktop host: the UI thread's message loop, a hidden message window that carries the
// posted tasks and timers, and the web windows, whose content comes from a view factory.
#include "comun/informe.hpp"
#include "plataforma/windows/detalle/hilo_ui.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"
#include "plataforma/windows/detalle/ventana_win32.hpp"
#include "plataforma/windows/vista_web.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr wchar_t CLASE_MENSAJES[] = L"SibraMensajesUI";
constexpr UINT WM_TAREAS = WM_APP + 1;
constexpr UINT WM_SALIR = WM_APP + 2;

// The tasks posted from any thread, in order. Shared with the poster that the dialogs use, which may
// outlive the host: once the host is gone its tasks are dropped.
struct Cola {
    std::mutex candado;
    std::deque<std::function<void()>> tareas;
    bool avisada = false;  // a WM_TAREAS is on its way
    HWND ventana = nullptr;

    void publicar(std::function<void()> tarea) {
        HWND destino = nullptr;
        {
            std::lock_guard c(candado);
            if (!ventana) return;
            tareas.push_back(std::move(tarea));
            if (avisada) return;
            avisada = true;
            destino = ventana;
        }
        // One message per batch: the thread's queue never fills however much is posted.
        if (!PostMessageW(destino, WM_TAREAS, 0, 0)) {
            std::lock_guard c(candado);
            avisada = false;
        }
    }
};

void correr_tarea(const std::function<void()>& tarea) {
    try {
        if (tarea) tarea();
    } catch (...) {
        informar_excepcion("[marco] una tarea del hilo de la interfaz");
    }
}

class AnfitrionWin32 final : public AnfitrionWeb {
public:
    explicit AnfitrionWin32(std::unique_ptr<FabricaVistas> vistas)
        : vistas_(std::move(vistas)), hilo_(std::this_thread::get_id()) {}

    ~AnfitrionWin32() override {
        fijar_publicador_ui(nullptr);
        {
            std::lock_guard c(cola_->candado);
            cola_->ventana = nullptr;
            cola_->tareas.clear();
        }
        if (mensajes_) {
            SetWindowLongPtrW(mensajes_, GWLP_USERDATA, 0);
            DestroyWindow(mensajes_);
        }
    }

    Hecho iniciar() {
        static const bool registrada = [] {
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.lpfnWndProc = procedimiento;
            c.hInstance = GetModuleHandleW(nullptr);
            c.lpszClassName = CLASE_MENSAJES;
            return RegisterClassExW(&c) != 0;
        }();
        (void)registrada;
        mensajes_ = CreateWindowExW(0, CLASE_MENSAJES, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        if (!mensajes_)
            return fallo("no se pudo crear la ventana de mensajes: " + detalle::texto_error_windows(GetLastError()));
        SetWindowLongPtrW(mensajes_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        cola_->ventana = mensajes_;
        std::weak_ptr<Cola> cola = cola_;
        fijar_publicador_ui([cola](std::function<void()> tarea) {
            if (auto c = cola.lock()) c->publicar(std::move(tarea));
        });
        return {};
    }

    std::string origen() const override { return vistas_->origen(); }
    void servir_recursos(ProveedorRecursos proveedor) override { vistas_->servir_recursos(std::move(proveedor)); }

    Resultado<std::unique_ptr<VentanaNativa>> crear_ventana(const OpcionesVentana& opciones,
                                                            ReceptorVentana& receptor) override {
        return detalle::crear_ventana_win32(*vistas_, opciones, receptor);
    }

    void publicar(std::function<void()> tarea) override { cola_->publicar(std::move(tarea)); }

    void publicar_tras(int ms, std::function<void()> tarea) override {
        const UINT_PTR id = siguiente_temporizador_++;
        if (!SetTimer(mensajes_, id, static_cast<UINT>(ms < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms), nullptr)) {
            informar("[marco] no se pudo programar una tarea: " + detalle::texto_error_windows(GetLastError()));
            return;
        }
        temporizadores_.emplace(id, std::move(tarea));
    }

    bool en_hilo_ui() const override { return std::this_thread::get_id() == hilo_; }

    void correr() override {
        while (!salir_) {
            MSG m;
            if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        salir_ = false;
    }

    void salir() override { PostMessageW(mensajes_, WM_SALIR, 0, 0); }

private:
    static LRESULT CALLBACK procedimiento(HWND v, UINT m, WPARAM wp, LPARAM lp) {
        auto* yo = reinterpret_cast<AnfitrionWin32*>(GetWindowLongPtrW(v, GWLP_USERDATA));
        if (!yo) return DefWindowProcW(v, m, wp, lp);
        switch (m) {
            case WM_TAREAS: {
                std::deque<std::function<void()>> tareas;
                {
                    std::lock_guard c(yo->cola_->candado);
                    tareas.swap(yo->cola_->tareas);
                    yo->cola_->avisada = false;
                }
                for (auto& t : tareas) correr_tarea(t);
                return 0;
            }
            case WM_TIMER: {
                KillTimer(v, wp);
                auto t = yo->temporizadores_.find(wp);
                if (t == yo->temporizadores_.end()) return 0;
                auto tarea = std::move(t->second);
                yo->temporizadores_.erase(t);
                correr_tarea(tarea);
                return 0;
            }
            case WM_SALIR: yo->salir_ = true; return 0;
            default: return DefWindowProcW(v, m, wp, lp);
        }
    }

    std::unique_ptr<FabricaVistas> vistas_;
    std::thread::id hilo_;
    std::shared_ptr<Cola> cola_ = std::make_shared<Cola>();
    HWND mensajes_ = nullptr;
    std::map<UINT_PTR, std::function<void()>> temporizadores_;
    UINT_PTR siguiente_temporizador_ = 1;
    std::atomic<bool> salir_{false};
};

}  // namespace

Resultado<std::unique_ptr<AnfitrionWeb>> crear_anfitrion_win32(std::unique_ptr<FabricaVistas> vistas) {
    if (!vistas) return fallo("no hay vistas web para las ventanas");
    // Physical pixels everywhere, each monitor at its own scale (the program's manifest says the same;
    // this covers processes without it, such as the tests). Refused once the awareness is set.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    auto anfitrion = std::make_unique<AnfitrionWin32>(std::move(vistas));
    if (auto hecho = anfitrion->iniciar(); !hecho) return hecho.fallo();
    return std::unique_ptr<AnfitrionWeb>(std::move(anfitrion));
}
