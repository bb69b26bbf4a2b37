#include "plataforma/bandeja.hpp"

#include "plataforma/windows/detalle/icono_rgba.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

namespace {

constexpr UINT MENSAJE_BANDEJA = WM_APP + 1;
constexpr UINT MENSAJE_PONER_MENU = WM_APP + 2;
constexpr UINT ID_ICONO = 1;
// Menu command ids are the entry's position plus this.
constexpr UINT PRIMER_COMANDO = 100;

// Menus take & as the mark of a mnemonic: the texts are shown as they are.
std::wstring sin_mnemonicos(const std::string& texto) {
    std::wstring r;
    for (wchar_t c : detalle::a_ancho(texto)) {
        r += c;
        if (c == L'&') r += L'&';
    }
    return r;
}

class IconoNotify final : public IconoBandeja {
public:
    explicit IconoNotify(std::function<void(const std::string&)> al_elegir) : al_elegir_(std::move(al_elegir)) {}
    ~IconoNotify() override {
        if (registrado_) Shell_NotifyIconW(NIM_DELETE, &datos_);
        if (menu_) DestroyMenu(menu_);
        if (ventana_) DestroyWindow(ventana_);
        if (icono_) DestroyIcon(icono_);
    }

    Hecho iniciar(const OpcionesBandeja& o, const std::vector<EntradaMenu>& menu) {
        hilo_ui_ = GetCurrentThreadId();
        WNDCLASSW c{};
        c.lpfnWndProc = &IconoNotify::proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"SibraBandeja";
        RegisterClassW(&c);  // a second icon finds the class there already
        ventana_ = CreateWindowExW(0, c.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance, nullptr);
        if (!ventana_) return fallo("no se pudo crear la ventana del icono: " + detalle::texto_error_windows(GetLastError()));
        SetWindowLongPtrW(ventana_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        construir(menu);
        icono_ = detalle::icono_de_rgba(o.icono_rgba, o.icono_lado);
        datos_.cbSize = sizeof datos_;
        datos_.hWnd = ventana_;
        datos_.uID = ID_ICONO;
        datos_.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP;
        datos_.uCallbackMessage = MENSAJE_BANDEJA;
        datos_.hIcon = icono_ ? icono_ : LoadIconW(nullptr, IDI_APPLICATION);
        const std::wstring tip = detalle::a_ancho(o.titulo).substr(0, std::size(datos_.szTip) - 1);
        std::memcpy(datos_.szTip, tip.c_str(), (tip.size() + 1) * sizeof(wchar_t));
        if (!Shell_NotifyIconW(NIM_ADD, &datos_)) return fallo("Windows no aceptó el icono de la bandeja");
        registrado_ = true;
        datos_.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &datos_);
        return {};
    }

    Hecho poner_menu(const std::vector<EntradaMenu>& menu) override {
        if (GetCurrentThreadId() == hilo_ui_) {
            construir(menu);
            return {};
        }
        DWORD_PTR r = 0;
        if (!SendMessageTimeoutW(ventana_, MENSAJE_PONER_MENU, 0, reinterpret_cast<LPARAM>(&menu), SMTO_NORMAL, 10000, &r))
            return fallo("el hilo de la interfaz no respondió");
        return {};
    }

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

private:
    void construir(const std::vector<EntradaMenu>& menu) {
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
        POINT p;
        GetCursorPos(&p);
        // Without the foreground the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(ventana_);
        const UINT comando = static_cast<UINT>(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                               p.x, p.y, 0, ventana_, nullptr));
        PostMessageW(ventana_, WM_NULL, 0, 0);
        const std::size_t indice = comando - PRIMER_COMANDO;
        if (comando >= PRIMER_COMANDO && indice < entradas_.size()) {
            const std::string id = entradas_[indice].id;
            elegir(id);
        }
    }

    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<IconoNotify*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self && m == MENSAJE_PONER_MENU) {
            self->construir(*reinterpret_cast<const std::vector<EntradaMenu>*>(lp));
            return 1;
        }
        if (self && m == MENSAJE_BANDEJA) {
            const UINT evento = LOWORD(lp);
            if (evento == WM_CONTEXTMENU || evento == WM_RBUTTONUP) self->mostrar_menu();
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
    bool registrado_ = false;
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
