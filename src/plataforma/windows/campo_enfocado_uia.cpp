#include "plataforma/windows/campo_enfocado_uia.hpp"

#include "plataforma/windows/detalle/com.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace {

namespace uia = detalle::uia;

using detalle::Com;

class Bstr {
public:
    Bstr() = default;
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* dir() { return &b_; }
    std::wstring_view vista() const { return b_ ? std::wstring_view(b_, SysStringLen(b_)) : std::wstring_view(); }

private:
    BSTR b_ = nullptr;
};

HRESULT crear_del_sistema(uia::Automatizacion** a) {
    return CoCreateInstance(uia::CLSID_AUTOMATIZACION, nullptr, CLSCTX_INPROC_SERVER, uia::IID_AUTOMATIZACION,
                            reinterpret_cast<void**>(a));
}

// The pattern's own interface, when the element offers it.
template <class T>
bool patron(uia::Elemento& e, long id, const IID& iid, Com<T>& salida) {
    Com<IUnknown> objeto;
    if (FAILED(e.GetCurrentPattern(id, objeto.dir())) || !objeto) return false;
    // Offered but not obtained: the caller reads nothing through it.
    (void)objeto->QueryInterface(iid, reinterpret_cast<void**>(salida.dir()));
    return true;
}

// The runtime id, for elements that share their window with others (the fields of a web page).
std::string id_de_ejecucion(uia::Elemento& e) {
    SAFEARRAY* arreglo = nullptr;
    if (FAILED(e.GetRuntimeId(&arreglo)) || !arreglo) return {};
    std::string id;
    LONG bajo = 0, alto = -1;
    if (SafeArrayGetDim(arreglo) == 1 && SUCCEEDED(SafeArrayGetLBound(arreglo, 1, &bajo)) &&
        SUCCEEDED(SafeArrayGetUBound(arreglo, 1, &alto))) {
        for (LONG i = bajo; i <= alto; ++i) {
            int v = 0;
            if (FAILED(SafeArrayGetElement(arreglo, &i, &v))) break;
            if (!id.empty()) id += '.';
            id += std::to_string(v);
        }
    }
    SafeArrayDestroy(arreglo);
    return id;
}

std::string nombre_de_tipo(long tipo) {
    switch (tipo) {
        case uia::TIPO_EDICION: return "UIA edit";
        case uia::TIPO_DOCUMENTO: return "UIA document";
        case uia::TIPO_COMBO: return "UIA combo box";
        default: return "UIA " + std::to_string(tipo);
    }
}

class CampoEnfocadoUia final : public CampoEnfocado {
public:
    explicit CampoEnfocadoUia(OpcionesCampoUia o) : o_(std::move(o)) {
        if (!o_.crear) o_.crear = crear_del_sistema;
    }

    std::optional<DatosCampo> consultar(bool leer_texto, std::size_t limite_sin_edicion) override {
        // A program that does not answer is not asked anything, through either road.
        HWND foco = ventana_enfocada();
        if (foco) {
            DWORD_PTR basura = 0;
            if (!SendMessageTimeoutW(foco, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(o_.plazo_ms), &basura))
                return std::nullopt;
        }
        // A thread that already chose its apartment keeps it; COM stays for the thread's life.
        (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Com<uia::Automatizacion> automatizacion;
        Com<uia::Elemento> elemento;
        if (FAILED(o_.crear(automatizacion.dir())) || !automatizacion ||
            FAILED(automatizacion->GetFocusedElement(elemento.dir())) || !elemento) {
            if (o_.respaldo) return o_.respaldo->consultar(leer_texto, limite_sin_edicion);
            return std::nullopt;
        }
        return describir(*elemento.get(), foco, leer_texto, limite_sin_edicion);
    }

private:
    static HWND ventana_enfocada() {
        HWND primer_plano = GetForegroundWindow();
        if (!primer_plano) return nullptr;
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        const DWORD hilo = GetWindowThreadProcessId(primer_plano, nullptr);
        if (!hilo || !GetGUIThreadInfo(hilo, &info)) return primer_plano;
        return info.hwndFocus ? info.hwndFocus : primer_plano;
    }

    static DatosCampo describir(uia::Elemento& e, HWND foco, bool leer_texto, std::size_t limite) {
        DatosCampo d;
        long tipo = 0;
        if (FAILED(e.get_CurrentControlType(&tipo))) tipo = 0;
        d.rol = nombre_de_tipo(tipo);

        // Identity: the process and the element's own window; an element without a window of its own
        // adds its runtime id.
        int pid = 0;
        (void)e.get_CurrentProcessId(&pid);
        HWND ventana = nullptr;
        if (FAILED(e.get_CurrentNativeWindowHandle(&ventana))) ventana = nullptr;
        const bool ventana_propia = ventana != nullptr;
        if (!ventana) ventana = foco;
        if (pid == 0 && ventana) {
            DWORD p = 0;
            GetWindowThreadProcessId(ventana, &p);
            pid = static_cast<int>(p);
        }
        d.identidad = std::to_string(pid) + ":" + std::to_string(reinterpret_cast<std::uintptr_t>(ventana));
        if (!ventana_propia) {
            const std::string rid = id_de_ejecucion(e);
            if (!rid.empty()) d.identidad += ":" + rid;
        }

        Com<uia::PatronTexto> texto;
        const bool hay_texto = patron(e, uia::PATRON_TEXTO, uia::IID_PATRON_TEXTO, texto);
        Com<uia::PatronValor> valor;
        const bool hay_valor = patron(e, uia::PATRON_VALOR, uia::IID_PATRON_VALOR, valor);
        BOOL solo_lectura = FALSE;
        d.solo_lectura = valor && SUCCEEDED(valor->get_CurrentIsReadOnly(&solo_lectura)) && solo_lectura;

        // A password field whose answer cannot be had is not read either.
        BOOL es_contrasena = FALSE;
        const bool sabe_contrasena = SUCCEEDED(e.get_CurrentIsPassword(&es_contrasena));
        if (sabe_contrasena && es_contrasena) d.tipo = TipoCampo::Contrasena;
        else if (tipo == uia::TIPO_EDICION) d.tipo = TipoCampo::Edicion;
        else if (tipo == uia::TIPO_DOCUMENTO) d.tipo = TipoCampo::Documento;
        else if (tipo == uia::TIPO_COMBO) d.tipo = TipoCampo::Combo;
        else d.tipo = TipoCampo::Otro;
        d.interfaz_texto = hay_texto || hay_valor;
        d.interfaz_edicion = hay_valor;

        if (!leer_texto || !sabe_contrasena || d.tipo == TipoCampo::Contrasena || !d.interfaz_texto) return d;
        bool leido = false;
        if (valor) {
            Bstr b;
            if (SUCCEEDED(valor->get_CurrentValue(b.dir()))) {
                leido = true;
                if (!b.vista().empty()) {
                    d.texto = detalle::de_ancho(b.vista());
                    return d;
                }
            }
        }
        Com<uia::RangoTexto> rango;
        if (texto && SUCCEEDED(texto->get_DocumentRange(rango.dir())) && rango) {
            Bstr b;
            if (SUCCEEDED(rango->GetText(static_cast<int>(limite), b.dir()))) {
                leido = true;
                std::wstring_view v = b.vista();
                // A provider may hand back more than asked for; half a surrogate pair is no character.
                if (v.size() > limite) v = v.substr(0, limite);
                if (!v.empty() && IS_HIGH_SURROGATE(v.back()) && v.size() == limite) v.remove_suffix(1);
                if (!v.empty()) {
                    d.texto = detalle::de_ancho(v);
                    return d;
                }
            }
        }
        // Empty, or readable through neither pattern.
        if (leido) d.texto = std::string();
        return d;
    }

    OpcionesCampoUia o_;
};

}  // namespace

Resultado<std::unique_ptr<CampoEnfocado>> crear_campo_enfocado_uia(OpcionesCampoUia opciones) {
    return std::unique_ptr<CampoEnfocado>(std::make_unique<CampoEnfocadoUia>(std::move(opciones)));
}
