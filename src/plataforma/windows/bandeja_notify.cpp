#include "plataforma/fabrica.hpp"
#include "plataforma/icono_bandeja.hpp"
#if SIBRA_AJUSTES_DE_PRUEBA
#include "plataforma/inspeccion.hpp"
#endif

#include "comun/informe.hpp"
#include "plataforma/windows/detalle/bandeja_interna.hpp"
#include "plataforma/windows/detalle/icono_rgba.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr UINT MENSAJE_BANDEJA = WM_APP + 1;
constexpr UINT MENSAJE_PONER_MENU = WM_APP + 2;
constexpr UINT ID_ICONO = 1;
// Menu command ids are the entry's position plus this.
constexpr UINT PRIMER_COMANDO = 100;
// At logon the shell may refuse icons until the taskbar is up: the icon is asked for again this often,
// this many times; after that only the taskbar's "TaskbarCreated" brings it.
constexpr UINT_PTR TEMPORIZADOR_REINTENTO = 1;
constexpr UINT REINTENTO_MS = 2000;
constexpr int REINTENTOS = 90;
constexpr DWORD ESPERA_MENU_MS = 10000;

// The shell broadcasts it to every top-level window when the taskbar (re)starts: its icons are gone.
UINT mensaje_barra_creada() {
    static const UINT m = RegisterWindowMessageW(L"TaskbarCreated");
    return m;
}

// Menus take & as the mark of a mnemonic: the texts are shown as they are.
std::wstring sin_mnemonicos(const std::string& texto) {
    std::wstring r;
    for (wchar_t c : detalle::a_ancho(texto)) {
        r += c;
        if (c == L'&') r += L'&';
    }
    return r;
}

// The icons this process has in the notification area, for quitar_iconos_bandeja. Never destroyed:
// the process may leave from any thread while others still run.
struct Registrados {
    std::mutex candado;
    std::vector<HWND> ventanas;
};
Registrados& registrados() {
    static Registrados* r = new Registrados;
    return *r;
}

// A menu handed to the UI thread from another one: the message owns it, the caller waits on it.
struct EncargoMenu {
    std::vector<EntradaMenu> menu;
    std::mutex candado;
    std::condition_variable hecho_cv;
    bool hecho = false;
    void terminar() {
        std::lock_guard c(candado);
        hecho = true;
        hecho_cv.notify_all();
    }
};
using PunteroEncargo = std::shared_ptr<EncargoMenu>;

// Only test builds let tests read the menu back and choose from it.
#if SIBRA_AJUSTES_DE_PRUEBA
class IconoNotify final : public IconoBandeja, public InspeccionBandeja {
#else
class IconoNotify final : public IconoBandeja {
#endif
public:
    explicit IconoNotify(std::function<void(const std::string&)> al_elegir) : al_elegir_(std::move(al_elegir)) {}
    ~IconoNotify() override {
        quitar_del_area();
        if (ventana_) {
            // Menus still on their way: their callers must not wait for them.
            MSG m;
            while (PeekMessageW(&m, ventana_, MENSAJE_PONER_MENU, MENSAJE_PONER_MENU, PM_REMOVE)) {
                std::unique_ptr<PunteroEncargo> encargo(reinterpret_cast<PunteroEncargo*>(m.lParam));
                (*encargo)->terminar();
            }
            SetWindowLongPtrW(ventana_, GWLP_USERDATA, 0);
            DestroyWindow(ventana_);
        }
        if (menu_) DestroyMenu(menu_);
        if (icono_) DestroyIcon(icono_);
    }

    Hecho iniciar(const OpcionesBandeja& o, const std::vector<EntradaMenu>& menu) {
        hilo_ui_ = GetCurrentThreadId();
        WNDCLASSW c{};
        c.lpfnWndProc = &IconoNotify::proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"SibraBandeja";
        RegisterClassW(&c);  // a second icon finds the class there already
        // A hidden top-level window, not a message-only one: only top-level windows get the taskbar's
        // broadcast that it has restarted.
        ventana_ = CreateWindowExW(WS_EX_TOOLWINDOW, c.lpszClassName, L"Sibra", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   c.hInstance, nullptr);
        if (!ventana_)
            return fallo("no se pudo crear la ventana del icono: " + detalle::texto_error_windows(GetLastError()));
        SetWindowLongPtrW(ventana_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // An elevated run would otherwise filter the broadcast from the (unelevated) shell.
        ChangeWindowMessageFilterEx(ventana_, mensaje_barra_creada(), MSGFLT_ALLOW, nullptr);
        construir(menu);
        icono_ = detalle::icono_del_programa(GetSystemMetrics(SM_CXSMICON));
        if (!icono_) icono_ = detalle::icono_de_rgba(o.icono_rgba, o.icono_lado);
        datos_.cbSize = sizeof datos_;
        datos_.hWnd = ventana_;
        datos_.uID = ID_ICONO;
        datos_.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP;
        datos_.uCallbackMessage = MENSAJE_BANDEJA;
        datos_.hIcon = icono_ ? icono_ : LoadIconW(nullptr, IDI_APPLICATION);
        const std::wstring tip = detalle::a_ancho(o.titulo).substr(0, std::size(datos_.szTip) - 1);
        std::memcpy(datos_.szTip, tip.c_str(), (tip.size() + 1) * sizeof(wchar_t));
        {
            auto& r = registrados();
            std::lock_guard candado(r.candado);
            r.ventanas.push_back(ventana_);
        }
        if (!poner_en_area()) {
            informar("[bandeja] Windows no aceptó el icono de la bandeja; se vuelve a intentar");
            SetTimer(ventana_, TEMPORIZADOR_REINTENTO, REINTENTO_MS, nullptr);
        }
        return {};
    }

    Hecho poner_menu(const std::vector<EntradaMenu>& menu) override {
        if (GetCurrentThreadId() == hilo_ui_) {
            construir(menu);
            return {};
        }
        auto encargo = std::make_shared<EncargoMenu>();
        encargo->menu = menu;
        auto* mensaje = new PunteroEncargo(encargo);
        if (!PostMessageW(ventana_, MENSAJE_PONER_MENU, 0, reinterpret_cast<LPARAM>(mensaje))) {
            delete mensaje;
            return fallo("el hilo de la interfaz no recibió el menú");
        }
        std::unique_lock candado(encargo->candado);
        if (!encargo->hecho_cv.wait_for(candado, std::chrono::milliseconds(ESPERA_MENU_MS),
                                        [&] { return encargo->hecho; }))
            return fallo("el hilo de la interfaz no respondió");
        return {};
    }

#if SIBRA_AJUSTES_DE_PRUEBA
    std::vector<EntradaMenu> menu() const override {
        std::vector<EntradaMenu> r;
        const int n = GetMenuItemCount(menu_);
        for (int i = 0; i < n; ++i) {
            MENUITEMINFOW mi{};
            mi.cbSize = sizeof mi;
            mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
            wchar_t texto[512] = L"";
            mi.dwTypeData = texto;
            mi.cch = 512;
            if (!GetMenuItemInfoW(menu_, static_cast<UINT>(i), TRUE, &mi)) continue;
            const std::size_t indice = mi.wID - PRIMER_COMANDO;
            EntradaMenu e;
            if (indice < entradas_.size()) e = entradas_[indice];
            if (mi.fType & MFT_SEPARATOR) {
                e.tipo = EntradaMenu::Tipo::Separador;
            } else {
                std::wstring t;
                for (const wchar_t* p = texto; *p; ++p) {
                    if (*p == L'&' && p[1] == L'&') ++p;
                    t += *p;
                }
                e.texto = detalle::de_ancho(t);
                e.activa = !(mi.fState & MFS_DISABLED);
                e.marcada = (mi.fState & MFS_CHECKED) != 0;
            }
            r.push_back(e);
        }
        return r;
    }

    bool elegir(const std::string& id) override {
        for (const auto& e : entradas_)
            if (e.id == id && e.tipo != EntradaMenu::Tipo::Separador && e.activa) {
                if (al_elegir_) al_elegir_(id);
                return true;
            }
        return false;
    }
#endif

private:
    // Adds the icon (again); true when the shell has it.
    bool poner_en_area() {
        if (!Shell_NotifyIconW(NIM_ADD, &datos_) && !Shell_NotifyIconW(NIM_MODIFY, &datos_)) return false;
        datos_.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &datos_);
        KillTimer(ventana_, TEMPORIZADOR_REINTENTO);
        return true;
    }

    void quitar_del_area() {
        if (!ventana_) return;
        Shell_NotifyIconW(NIM_DELETE, &datos_);
        auto& r = registrados();
        std::lock_guard candado(r.candado);
        std::erase(r.ventanas, ventana_);
    }

    void construir(const std::vector<EntradaMenu>& menu) {
        // The open menu's items stay what the user sees until it closes.
        if (abierto_) {
            pendiente_ = menu;
            return;
        }
        HMENU nuevo = CreatePopupMenu();
        for (std::size_t i = 0; i < menu.size(); ++i) {
            const EntradaMenu& e = menu[i];
            const UINT_PTR comando = PRIMER_COMANDO + i;
            if (e.tipo == EntradaMenu::Tipo::Separador) {
                AppendMenuW(nuevo, MF_SEPARATOR, comando, nullptr);
                continue;
            }
            UINT banderas = MF_STRING;
            if (!e.activa) banderas |= MF_GRAYED;
            if (e.tipo == EntradaMenu::Tipo::Casilla && e.marcada) banderas |= MF_CHECKED;
            AppendMenuW(nuevo, banderas, comando, sin_mnemonicos(e.texto).c_str());
        }
        if (menu_) DestroyMenu(menu_);
        menu_ = nuevo;
        entradas_ = menu;
    }

    void mostrar_menu() {
        if (abierto_) return;
        POINT p;
        GetCursorPos(&p);
        // Without the foreground the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(ventana_);
        abierto_ = true;
        const UINT comando = static_cast<UINT>(
            TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, ventana_, nullptr));
        abierto_ = false;
        PostMessageW(ventana_, WM_NULL, 0, 0);
        // The choice is read from the menu that was shown; a menu that came meanwhile applies now.
        const std::size_t indice = comando - PRIMER_COMANDO;
        std::string elegido;
        if (comando >= PRIMER_COMANDO && indice < entradas_.size() &&
            entradas_[indice].tipo != EntradaMenu::Tipo::Separador && entradas_[indice].activa)
            elegido = entradas_[indice].id;
        if (pendiente_) {
            auto siguiente = std::move(*pendiente_);
            pendiente_.reset();
            construir(siguiente);
        }
        if (!elegido.empty() && al_elegir_) al_elegir_(elegido);
    }

    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<IconoNotify*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (m == MENSAJE_PONER_MENU) {
            std::unique_ptr<PunteroEncargo> encargo(reinterpret_cast<PunteroEncargo*>(lp));
            if (self) self->construir((*encargo)->menu);
            (*encargo)->terminar();
            return 1;
        }
        if (self && m == MENSAJE_BANDEJA) {
            const UINT evento = LOWORD(lp);
            if (evento == WM_CONTEXTMENU || evento == WM_RBUTTONUP) self->mostrar_menu();
            return 0;
        }
        if (self && m == WM_TIMER && wp == TEMPORIZADOR_REINTENTO) {
            if (!self->poner_en_area() && ++self->reintentos_ >= REINTENTOS) {
                KillTimer(w, TEMPORIZADOR_REINTENTO);
                informar("[bandeja] Windows sigue sin aceptar el icono; se pondrá cuando la barra de tareas arranque");
            }
            return 0;
        }
        if (self && m == mensaje_barra_creada()) {
            self->poner_en_area();
            return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
    }

    std::function<void(const std::string&)> al_elegir_;
    DWORD hilo_ui_ = 0;
    HWND ventana_ = nullptr;
    HMENU menu_ = nullptr;
    HICON icono_ = nullptr;
    NOTIFYICONDATAW datos_{};
    int reintentos_ = 0;
    bool abierto_ = false;
    std::optional<std::vector<EntradaMenu>> pendiente_;
    std::vector<EntradaMenu> entradas_;
};

}  // namespace

Resultado<std::unique_ptr<IconoBandeja>> crear_icono_bandeja(const OpcionesBandeja& opciones,
                                                             const std::vector<EntradaMenu>& menu,
                                                             std::function<void(const std::string&)> al_elegir) {
    auto icono = std::make_unique<IconoNotify>(std::move(al_elegir));
    Hecho hecho = icono->iniciar(opciones, menu);
    if (!hecho) return fallo(hecho.error());
    return std::unique_ptr<IconoBandeja>(std::move(icono));
}

void detalle::quitar_iconos_bandeja() {
    auto& r = registrados();
    std::lock_guard candado(r.candado);
    for (HWND ventana : r.ventanas) {
        NOTIFYICONDATAW datos{};
        datos.cbSize = sizeof datos;
        datos.hWnd = ventana;
        datos.uID = ID_ICONO;
        Shell_NotifyIconW(NIM_DELETE, &datos);
    }
    r.ventanas.clear();
}
