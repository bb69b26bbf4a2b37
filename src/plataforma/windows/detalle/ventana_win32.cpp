#include "plataforma/windows/detalle/ventana_win32.hpp"
#if SIBRA_AJUSTES_DE_PRUEBA
#include "plataforma/inspeccion.hpp"
#endif

#include "comun/informe.hpp"
#include "plataforma/windows/detalle/icono_rgba.hpp"
#include "plataforma/windows/detalle/mensajes_raton.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <shellscalingapi.h>
#include <windowsx.h>

#include <cmath>

namespace detalle {

namespace {

constexpr wchar_t CLASE[] = L"SibraVentanaWeb";
// Logical pixels of the resize edges of a window without the system frame.
constexpr int BORDE = 5;
// The pages' own background, seen along the resize edges and before the view paints.
constexpr COLORREF FONDO = RGB(0x0B, 0x08, 0x12);

double escala_de(UINT dpi) { return dpi ? dpi / 96.0 : 1.0; }

int fisicos(int logicos, double escala) { return static_cast<int>(std::lround(logicos * escala)); }

// Window styles (GWL_STYLE, GWL_EXSTYLE) that these options give.
struct EstilosVentana {
    DWORD estilo = 0;
    DWORD extendido = 0;
};

EstilosVentana estilos_ventana(const OpcionesVentana& o) {
    EstilosVentana e;
    if (o.decorada) {
        e.estilo = WS_OVERLAPPEDWINDOW;
        if (!o.redimensionable) e.estilo &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    } else {
        // No caption and no border of the system's: the page draws its own title bar. The thick frame
        // gives the resize edges and the snapping, without a pixel of it on screen (no non-client area).
        e.estilo = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
        if (o.redimensionable) e.estilo |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    }
    e.estilo |= WS_CLIPCHILDREN;
    if (!o.enfocable) e.extendido |= WS_EX_NOACTIVATE;
    if (o.siempre_encima) e.extendido |= WS_EX_TOPMOST;
    // A transparent window has no surface of its own: DirectComposition draws it, with the view's
    // per-pixel alpha. A layered window would hide a web view altogether.
    if (o.transparente) e.extendido |= WS_EX_NOREDIRECTIONBITMAP;
    e.extendido |= o.en_barra_tareas ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
    return e;
}

// The scale factor of a monitor: its effective DPI over 96.
double escala_monitor(HMONITOR monitor) {
    UINT x = 0, y = 0;
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x) return escala_de(x);
    return escala_de(GetDpiForSystem());
}

// Only test builds let tests read the native window handle.
#if SIBRA_AJUSTES_DE_PRUEBA
class VentanaWin32 final : public VentanaNativa, public InspeccionVentana {
#else
class VentanaWin32 final : public VentanaNativa {
#endif
public:
    VentanaWin32(const OpcionesVentana& o, ReceptorVentana& receptor)
        : receptor_(receptor), sin_marco_(!o.decorada), redimensionable_(o.redimensionable), enfocable_(o.enfocable),
          siempre_encima_(o.siempre_encima), transparente_(o.transparente), ancho_minimo_(o.ancho_minimo),
          alto_minimo_(o.alto_minimo) {}

    ~VentanaWin32() override {
        // The view lives inside the window: it goes first, and no message reaches this object after.
        vista_.reset();
        if (ventana_) {
            SetWindowLongPtrW(ventana_, GWLP_USERDATA, 0);
            DestroyWindow(ventana_);
        }
        if (icono_) DestroyIcon(icono_);
        if (fondo_) DeleteObject(fondo_);
    }

    Hecho construir(FabricaVistas& vistas, const OpcionesVentana& o) {
        registrar_clase();
        fondo_ = CreateSolidBrush(FONDO);
        const EstilosVentana e = estilos_ventana(o);
        // Sized for the primary monitor's scale; a window that opens on another follows WM_DPICHANGED.
        const double escala = escala_de(GetDpiForSystem());
        RECT marco{0, 0, fisicos(o.ancho, escala), fisicos(o.alto, escala)};
        if (!sin_marco_) AdjustWindowRectExForDpi(&marco, e.estilo, FALSE, e.extendido, GetDpiForSystem());
        const int ancho = marco.right - marco.left;
        const int alto = marco.bottom - marco.top;
        // A pop-up is placed by its owner; the main window starts centred on the primary work area.
        int x = 0, y = 0;
        if (enfocable_) {
            RECT trabajo{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &trabajo, 0);
            x = trabajo.left + (trabajo.right - trabajo.left - ancho) / 2;
            y = trabajo.top + (trabajo.bottom - trabajo.top - alto) / 2;
        }
        const std::wstring titulo = a_ancho(o.titulo);
        HWND v = CreateWindowExW(e.extendido, CLASE, titulo.c_str(), e.estilo, x, y, ancho, alto, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), this);
        if (!v) return fallo("no se pudo crear la ventana " + o.etiqueta + ": " + texto_error_windows(GetLastError()));
        // Frameless windows have no non-client area: recompute it now that the procedure answers.
        SetWindowPos(v, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!GetClassLongPtrW(v, GCLP_HICON) && (icono_ = icono_de_rgba(o.icono_rgba, o.icono_lado))) {
            SendMessageW(v, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icono_));
            SendMessageW(v, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icono_));
        }
        auto vista = vistas.crear(v, o, receptor_);
        if (!vista) return vista.fallo();
        vista_ = std::move(*vista);
        ajustar_vista();
        if (o.visible) mostrar();
        return {};
    }

    void mostrar() override {
        if (enfocable_) {
            ShowWindow(ventana_, IsIconic(ventana_) ? SW_RESTORE : SW_SHOW);
            return;
        }
        ShowWindow(ventana_, SW_SHOWNOACTIVATE);
        if (siempre_encima_) poner_encima();
    }

    void presentar() override {
        if (!enfocable_) {
            mostrar();
            poner_encima();
            return;
        }
        ShowWindow(ventana_, IsIconic(ventana_) ? SW_RESTORE : SW_SHOW);
        SetWindowPos(ventana_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (!SetForegroundWindow(ventana_)) {
            // The system lets only the foreground's thread hand the foreground on (a tray choice or a
            // second launch arrive from elsewhere): join its input queue for the call.
            const DWORD suyo = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
            const DWORD mio = GetCurrentThreadId();
            if (suyo && suyo != mio && AttachThreadInput(mio, suyo, TRUE)) {
                SetForegroundWindow(ventana_);
                AttachThreadInput(mio, suyo, FALSE);
            }
        }
        if (vista_) vista_->enfocar();
    }

    void ocultar() override { ShowWindow(ventana_, SW_HIDE); }
    bool visible() const override { return IsWindowVisible(ventana_) != FALSE; }
    void minimizar() override { ShowWindow(ventana_, enfocable_ ? SW_MINIMIZE : SW_SHOWMINNOACTIVE); }
    void alternar_maximizado() override {
        // A window of fixed size has no maximised state.
        if (!redimensionable_) return;
        ShowWindow(ventana_, IsZoomed(ventana_) ? SW_RESTORE : SW_MAXIMIZE);
    }

    void iniciar_arrastre() override {
        // Only while the button that pressed in the page is still down; the press may have gone to the
        // view's own window, so the system's move loop starts as if the title bar had been pressed.
        if (!(GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000)) return;
        POINT p{};
        GetCursorPos(&p);
        ReleaseCapture();
        PostMessageW(ventana_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
    }

    void poner_encima() override {
        SetWindowPos(ventana_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    }

    void poner_en_barra_tareas(bool si) override {
        const LONG_PTR antes = GetWindowLongPtrW(ventana_, GWL_EXSTYLE);
        const LONG_PTR despues = si ? (antes & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW
                                    : (antes & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW;
        if (antes == despues) return;
        // The taskbar reads the style when a window is shown: a shown window goes through hide and show.
        const bool visible = IsWindowVisible(ventana_);
        const bool delante = GetForegroundWindow() == ventana_;
        if (visible) ShowWindow(ventana_, SW_HIDE);
        SetWindowLongPtrW(ventana_, GWL_EXSTYLE, despues);
        SetWindowPos(ventana_, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (visible) ShowWindow(ventana_, delante ? SW_SHOW : SW_SHOWNA);
    }

    std::optional<Monitor> monitor() const override {
        HMONITOR m = MonitorFromWindow(ventana_, MONITOR_DEFAULTTONULL);
        if (!m) return std::nullopt;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(m, &info)) return std::nullopt;
        const RECT& r = info.rcMonitor;
        return Monitor{r.left, r.top, r.right - r.left, r.bottom - r.top, escala_monitor(m)};
    }

    Hecho mover(int x, int y) override {
        if (!SetWindowPos(ventana_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
            return fallo("no se pudo mover la ventana: " + texto_error_windows(GetLastError()));
        return {};
    }

    std::optional<Geometria> geometria() const override {
        RECT r{};
        if (!IsWindowVisible(ventana_) || !GetWindowRect(ventana_, &r)) return std::nullopt;
        return Geometria{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

#if SIBRA_AJUSTES_DE_PRUEBA
    std::uint64_t identificador() const override {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ventana_));
    }
#endif

    void entregar(const std::string& mensaje, std::function<void(bool)> hecho) override {
        if (vista_) vista_->entregar(mensaje, std::move(hecho));
        else if (hecho) hecho(false);
    }

    std::string direccion() const override { return vista_ ? vista_->direccion() : std::string(); }

private:
    static void registrar_clase() {
        static const bool registrada = [] {
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.style = CS_DBLCLKS;
            c.lpfnWndProc = procedimiento;
            c.hInstance = GetModuleHandleW(nullptr);
            c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // The program's icon, as the taskbar and Alt+Tab show it; a window without it takes the
            // default icon below.
            c.hIcon = icono_del_programa(GetSystemMetrics(SM_CXICON));
            c.hIconSm = icono_del_programa(GetSystemMetrics(SM_CXSMICON));
            c.lpszClassName = CLASE;
            return RegisterClassExW(&c) != 0;
        }();
        (void)registrada;
    }

    static LRESULT CALLBACK procedimiento(HWND v, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_NCCREATE) {
            auto* yo = static_cast<VentanaWin32*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            yo->ventana_ = v;
            SetWindowLongPtrW(v, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(yo));
        }
        auto* yo = reinterpret_cast<VentanaWin32*>(GetWindowLongPtrW(v, GWLP_USERDATA));
        if (yo) {
            try {
                LRESULT resultado = 0;
                if (yo->atender(m, wp, lp, resultado)) return resultado;
            } catch (...) {
                informar_excepcion("[marco] un mensaje de una ventana");
            }
        }
        return DefWindowProcW(v, m, wp, lp);
    }

    double escala() const { return escala_de(GetDpiForWindow(ventana_)); }

    void ajustar_vista() {
        if (!vista_) return;
        RECT r{};
        GetClientRect(ventana_, &r);
        // The resize edges of a frameless window stay outside the view, which would take their presses.
        if (sin_marco_ && redimensionable_ && !IsZoomed(ventana_))
            InflateRect(&r, -fisicos(BORDE, escala()), -fisicos(BORDE, escala()));
        if (r.right < r.left) r.right = r.left;
        if (r.bottom < r.top) r.bottom = r.top;
        vista_->ajustar(r, escala());
    }

    LRESULT borde_en(POINT p) const {
        RECT r{};
        GetWindowRect(ventana_, &r);
        const int b = fisicos(BORDE, escala());
        const bool izquierda = p.x < r.left + b, derecha = p.x >= r.right - b;
        const bool arriba = p.y < r.top + b, abajo = p.y >= r.bottom - b;
        if (arriba && izquierda) return HTTOPLEFT;
        if (arriba && derecha) return HTTOPRIGHT;
        if (abajo && izquierda) return HTBOTTOMLEFT;
        if (abajo && derecha) return HTBOTTOMRIGHT;
        if (izquierda) return HTLEFT;
        if (derecha) return HTRIGHT;
        if (arriba) return HTTOP;
        if (abajo) return HTBOTTOM;
        return HTCLIENT;
    }

    // True when the message is answered here, with `resultado`.
    bool atender(UINT m, WPARAM wp, LPARAM lp, LRESULT& resultado) {
        if (es_mensaje_raton(m)) {
            // A view without a window of its own gets the mouse through ours.
            if (!vista_ || !vista_->raton(m, wp, lp)) return false;
            resultado = m == WM_XBUTTONDOWN || m == WM_XBUTTONUP || m == WM_XBUTTONDBLCLK ? TRUE : 0;
            return true;
        }
        switch (m) {
            case WM_NCCALCSIZE:
                // The whole window is client area.
                if (!sin_marco_) return false;
                resultado = 0;
                return true;
            case WM_NCACTIVATE:
                // Nothing of a frame to repaint.
                if (!sin_marco_) return false;
                resultado = TRUE;
                return true;
            case WM_NCHITTEST:
                if (!sin_marco_) return false;
                resultado = redimensionable_ && !IsZoomed(ventana_) ? borde_en({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)})
                                                                    : HTCLIENT;
                return true;
            case WM_GETMINMAXINFO: {
                auto* info = reinterpret_cast<MINMAXINFO*>(lp);
                // Maximised, a frameless window covers the work area exactly: the system would make it
                // overshoot by the width of a frame that is not drawn, onto the next monitor.
                MONITORINFO monitor{};
                monitor.cbSize = sizeof monitor;
                if (sin_marco_ && GetMonitorInfoW(MonitorFromWindow(ventana_, MONITOR_DEFAULTTONEAREST), &monitor)) {
                    info->ptMaxPosition = {monitor.rcWork.left - monitor.rcMonitor.left,
                                           monitor.rcWork.top - monitor.rcMonitor.top};
                    info->ptMaxSize = {monitor.rcWork.right - monitor.rcWork.left,
                                       monitor.rcWork.bottom - monitor.rcWork.top};
                }
                if (ancho_minimo_ <= 0 && alto_minimo_ <= 0) {
                    resultado = 0;
                    return sin_marco_;
                }
                RECT r{0, 0, fisicos(ancho_minimo_, escala()), fisicos(alto_minimo_, escala())};
                if (!sin_marco_)
                    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(ventana_, GWL_STYLE)), FALSE,
                                             static_cast<DWORD>(GetWindowLongPtrW(ventana_, GWL_EXSTYLE)),
                                             GetDpiForWindow(ventana_));
                if (ancho_minimo_ > 0) info->ptMinTrackSize.x = r.right - r.left;
                if (alto_minimo_ > 0) info->ptMinTrackSize.y = r.bottom - r.top;
                resultado = 0;
                return true;
            }
            case WM_DPICHANGED: {
                const auto* r = reinterpret_cast<const RECT*>(lp);
                SetWindowPos(ventana_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                // The same size at another scale sends no WM_SIZE.
                ajustar_vista();
                resultado = 0;
                return true;
            }
            case WM_SIZE: ajustar_vista(); return false;
            case WM_SHOWWINDOW:
                if (vista_) vista_->mostrar(wp != FALSE);
                return false;
            case WM_SETFOCUS:
                if (vista_ && enfocable_) vista_->enfocar();
                return false;
            case WM_MOUSEACTIVATE:
                if (enfocable_) return false;
                resultado = MA_NOACTIVATE;
                return true;
            case WM_SETCURSOR:
                if (LOWORD(lp) != HTCLIENT || !vista_ || !vista_->poner_cursor()) return false;
                resultado = TRUE;
                return true;
            case WM_ERASEBKGND: {
                // Nothing is drawn through GDI in a window without a redirection surface.
                if (transparente_) {
                    resultado = 1;
                    return true;
                }
                RECT r{};
                GetClientRect(ventana_, &r);
                FillRect(reinterpret_cast<HDC>(wp), &r, fondo_);
                resultado = 1;
                return true;
            }
            case WM_CLOSE:
                // Never destroyed by a close request: the owner decides (the main window hides).
                receptor_.al_pedir_cierre();
                resultado = 0;
                return true;
            default: return false;
        }
    }

    ReceptorVentana& receptor_;
    const bool sin_marco_;
    const bool redimensionable_;
    const bool enfocable_;
    const bool siempre_encima_;
    const bool transparente_;
    const int ancho_minimo_;
    const int alto_minimo_;
    HWND ventana_ = nullptr;
    HICON icono_ = nullptr;
    HBRUSH fondo_ = nullptr;
    std::unique_ptr<VistaWeb> vista_;
};

}  // namespace

Resultado<std::unique_ptr<VentanaNativa>> crear_ventana_win32(FabricaVistas& vistas, const OpcionesVentana& opciones,
                                                              ReceptorVentana& receptor) {
    auto ventana = std::make_unique<VentanaWin32>(opciones, receptor);
    if (auto hecho = ventana->construir(vistas, opciones); !hecho) return hecho.fallo();
    return std::unique_ptr<VentanaNativa>(std::move(ventana));
}

}  // namespace detalle
