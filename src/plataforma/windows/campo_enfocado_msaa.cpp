#include "plataforma/windows/campo_enfocado_msaa.hpp"

#include "plataforma/windows/detalle/com.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <oleacc.h>

#include <cwctype>
#include <string>

namespace {

std::wstring minusculas(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

struct Accesible {
    bool hay = false;
    long rol = 0;
    long estado = 0;
};

Accesible accesible_de(HWND ventana) {
    Accesible a;
    IAccessible* acc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(ventana, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&acc))) ||
        !acc)
        return a;
    VARIANT yo;
    VariantInit(&yo);
    yo.vt = VT_I4;
    yo.lVal = CHILDID_SELF;
    VARIANT rol, estado;
    VariantInit(&rol);
    VariantInit(&estado);
    if (SUCCEEDED(acc->get_accRole(yo, &rol)) && rol.vt == VT_I4) {
        a.hay = true;
        a.rol = rol.lVal;
    }
    if (SUCCEEDED(acc->get_accState(yo, &estado)) && estado.vt == VT_I4) a.estado = estado.lVal;
    VariantClear(&rol);
    VariantClear(&estado);
    acc->Release();
    return a;
}

class CampoEnfocadoMsaa final : public CampoEnfocado {
public:
    explicit CampoEnfocadoMsaa(int plazo_ms) : plazo_ms_(static_cast<UINT>(plazo_ms)) {}

    std::optional<DatosCampo> consultar(bool leer_texto, std::size_t limite_sin_edicion) override {
        HWND primer_plano = GetForegroundWindow();
        if (!primer_plano) return std::nullopt;
        DWORD pid = 0;
        const DWORD hilo = GetWindowThreadProcessId(primer_plano, &pid);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!hilo || !GetGUIThreadInfo(hilo, &info) || !info.hwndFocus) return std::nullopt;
        HWND foco = info.hwndFocus;
        // A program that does not answer is not asked anything further.
        DWORD_PTR basura = 0;
        if (!SendMessageTimeoutW(foco, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, plazo_ms_, &basura)) return std::nullopt;

        detalle::HiloCom com;
        wchar_t clase_buf[128] = L"";
        GetClassNameW(foco, clase_buf, 128);
        const std::wstring clase = minusculas(clase_buf);
        const LONG estilo = GetWindowLongW(foco, GWL_STYLE);
        const bool edit = clase == L"edit" || clase.starts_with(L"richedit");
        const Accesible a = accesible_de(foco);

        DatosCampo d;
        d.identidad = std::to_string(pid) + ":" + std::to_string(reinterpret_cast<std::uintptr_t>(foco));
        // For the log: the window class and the accessible role number.
        d.rol = detalle::de_ancho(clase_buf) + (a.hay ? ", MSAA " + std::to_string(a.rol) : std::string());
        const bool protegido = (a.estado & STATE_SYSTEM_PROTECTED) || (edit && (estilo & ES_PASSWORD));
        if (protegido) d.tipo = TipoCampo::Contrasena;
        else if (a.hay && a.rol == ROLE_SYSTEM_COMBOBOX) d.tipo = TipoCampo::Combo;
        else if (a.hay && a.rol == ROLE_SYSTEM_DOCUMENT) d.tipo = TipoCampo::Documento;
        else if (edit || (a.hay && a.rol == ROLE_SYSTEM_TEXT)) d.tipo = TipoCampo::Edicion;
        else d.tipo = TipoCampo::Otro;
        d.interfaz_edicion = edit || (a.hay && a.rol == ROLE_SYSTEM_TEXT);
        d.interfaz_texto = d.interfaz_edicion || d.tipo == TipoCampo::Documento || d.tipo == TipoCampo::Combo;
        d.solo_lectura = (a.estado & STATE_SYSTEM_READONLY) || (edit && (estilo & ES_READONLY));
        if (leer_texto && d.interfaz_texto && d.tipo != TipoCampo::Contrasena) {
            auto texto = leer(foco);
            if (!texto) return std::nullopt;
            if (!d.interfaz_edicion && texto->size() > limite_sin_edicion) {
                texto->resize(limite_sin_edicion);
                // Half a surrogate pair is no character.
                if (!texto->empty() && IS_HIGH_SURROGATE(texto->back())) texto->pop_back();
            }
            d.texto = detalle::de_ancho(*texto);
        }
        return d;
    }

private:
    std::optional<std::wstring> leer(HWND ventana) {
        DWORD_PTR largo = 0;
        if (!SendMessageTimeoutW(ventana, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, plazo_ms_, &largo))
            return std::nullopt;
        std::wstring t(static_cast<std::size_t>(largo) + 1, L'\0');
        DWORD_PTR copiados = 0;
        if (!SendMessageTimeoutW(ventana, WM_GETTEXT, t.size(), reinterpret_cast<LPARAM>(t.data()), SMTO_ABORTIFHUNG,
                                 plazo_ms_, &copiados))
            return std::nullopt;
        t.resize(std::min<std::size_t>(copiados, t.size() - 1));
        return t;
    }

    UINT plazo_ms_;
};

}  // namespace

Resultado<std::unique_ptr<CampoEnfocado>> crear_campo_enfocado_msaa(int plazo_ms) {
    return std::unique_ptr<CampoEnfocado>(std::make_unique<CampoEnfocadoMsaa>(plazo_ms));
}
