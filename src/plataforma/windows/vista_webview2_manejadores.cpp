#include "plataforma/windows/vista_webview2_manejadores.hpp"

#include "comun/json.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/detalle/mensajes_raton.hpp"

#include <shlwapi.h>
#include <windowsx.h>

namespace webview2 {

namespace {

// Settles the page's promise with a web message; unanswered, it answers null. UI thread only.
class RespuestaWebview2 final : public RespuestaPagina {
public:
    RespuestaWebview2(std::uint64_t id, std::function<void(const std::string&)> enviar)
        : id_(id), enviar_(std::move(enviar)) {}
    ~RespuestaWebview2() override {
        if (!contestada_) resolver("null");
    }
    void resolver(const std::string& texto) override { contestar(true, texto); }
    void rechazar(const std::string& mensaje) override { contestar(false, mensaje); }

private:
    void contestar(bool bien, const std::string& texto) {
        if (contestada_) return;
        contestada_ = true;
        if (enviar_) enviar_(sobre_respuesta(id_, bien, texto));
    }
    std::uint64_t id_;
    std::function<void(const std::string&)> enviar_;
    bool contestada_ = false;
};


}  // namespace

std::optional<std::string> ruta_propia(const std::string& direccion) {
    const std::string origen = ORIGEN;
    if (direccion.compare(0, origen.size(), origen) != 0) return std::nullopt;
    std::string resto = direccion.substr(origen.size());
    // "https://sibra.localhost.otro.example/" is not ours.
    if (!resto.empty() && resto[0] != '/' && resto[0] != '?' && resto[0] != '#') return std::nullopt;
    resto = resto.substr(0, resto.find_first_of("?#"));
    return resto.empty() ? "/" : resto;
}

HRESULT servir_recurso(ICoreWebView2Environment* entorno, ICoreWebView2WebResourceRequestedEventArgs* args,
                       const ProveedorRecursos& proveedor) {
    if (!entorno || !args) return E_POINTER;
    ComPtr<ICoreWebView2WebResourceRequest> peticion;
    if (FAILED(args->get_Request(&peticion)) || !peticion) return E_FAIL;
    LPWSTR uri = nullptr;
    if (FAILED(peticion->get_Uri(&uri))) return E_FAIL;
    const auto ruta = ruta_propia(a_utf8(tomar_texto(uri)));
    if (!ruta) return S_OK;
    std::optional<RecursoServido> recurso;
    if (proveedor) recurso = proveedor(*ruta);
    ComPtr<ICoreWebView2WebResourceResponse> respuesta;
    HRESULT hr;
    if (recurso) {
        ComPtr<IStream> contenido;
        contenido.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(recurso->bytes.data()),
                                           static_cast<UINT>(recurso->bytes.size())));
        if (!contenido) return E_OUTOFMEMORY;
        const std::wstring cabeceras = L"Content-Type: " + a_utf16(recurso->tipo);
        hr = entorno->CreateWebResourceResponse(contenido.Get(), 200, L"OK", cabeceras.c_str(), &respuesta);
    } else {
        hr = entorno->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"Content-Type: text/plain", &respuesta);
    }
    if (FAILED(hr) || !respuesta) return FAILED(hr) ? hr : E_FAIL;
    return args->put_Response(respuesta.Get());
}

std::string sobre_respuesta(std::uint64_t id, bool bien, const std::string& texto) {
    return volcar_json(json{{"tipo", "respuesta"}, {"id", id}, {"bien", bien}, {"texto", texto}});
}

HRESULT recibir_mensaje(ICoreWebView2WebMessageReceivedEventArgs* args, ReceptorVentana& receptor,
                        std::function<void(const std::string&)> enviar) {
    if (!args) return E_POINTER;
    LPWSTR fuente = nullptr;
    if (FAILED(args->get_Source(&fuente))) return S_OK;
    const std::string origen = a_utf8(tomar_texto(fuente));
    if (!ruta_propia(origen)) return S_OK;  // only our own pages reach the bridge
    LPWSTR mensaje = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&mensaje))) return S_OK;  // not a string: not the transport's
    auto sobre = leer_json(a_utf8(tomar_texto(mensaje)));
    if (!sobre || !sobre->is_object()) return S_OK;
    const auto id = sobre->find("id");
    const auto texto = sobre->find("texto");
    if (id == sobre->end() || !id->is_number_unsigned() || texto == sobre->end() || !texto->is_string()) return S_OK;
    receptor.al_mensaje(origen, texto->get<std::string>(),
                        std::make_unique<RespuestaWebview2>(id->get<std::uint64_t>(), std::move(enviar)));
    return S_OK;
}

bool decidir_navegacion(ICoreWebView2NavigationStartingEventArgs* args, ReceptorVentana& receptor) {
    if (!args) return false;
    LPWSTR uri = nullptr;
    const std::string direccion = SUCCEEDED(args->get_Uri(&uri)) ? a_utf8(tomar_texto(uri)) : std::string();
    if (receptor.al_navegar(direccion, false)) return true;
    args->put_Cancel(TRUE);
    return false;
}

HRESULT decidir_ventana_nueva(ICoreWebView2NewWindowRequestedEventArgs* args, ReceptorVentana& receptor) {
    if (!args) return E_POINTER;
    // Handled without a window of its own: no window of the runtime's is ever made.
    args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    const std::string direccion = SUCCEEDED(args->get_Uri(&uri)) ? a_utf8(tomar_texto(uri)) : std::string();
    receptor.al_navegar(direccion, true);
    return S_OK;
}

bool navegacion_terminada(ICoreWebView2NavigationCompletedEventArgs* args) {
    COREWEBVIEW2_WEB_ERROR_STATUS estado{};
    return !args || FAILED(args->get_WebErrorStatus(&estado)) ||
           estado != COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
}

Recuperacion recuperacion_de(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND tipo{};
    if (!args || FAILED(args->get_ProcessFailedKind(&tipo))) return Recuperacion::Nada;
    switch (tipo) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return Recuperacion::Recrear;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return Recuperacion::Recargar;
        default:  // frames, GPU and helper processes: the runtime starts them again by itself
            return Recuperacion::Nada;
    }
}

std::optional<EntradaRaton> entrada_raton(HWND ventana, UINT mensaje, WPARAM wp, LPARAM lp, POINT origen) {
    if (!detalle::es_mensaje_raton(mensaje)) return std::nullopt;
    if (mensaje == WM_MOUSELEAVE)
        // The kind is WM_MOUSELEAVE's number too; the leave has no keys and no point.
        return EntradaRaton{COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0, {0, 0}};
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    UINT32 datos = 0;
    if (mensaje == WM_MOUSEWHEEL || mensaje == WM_MOUSEHWHEEL) {
        ScreenToClient(ventana, &p);
        datos = static_cast<UINT32>(static_cast<INT32>(GET_WHEEL_DELTA_WPARAM(wp)));
    } else if (mensaje == WM_XBUTTONDOWN || mensaje == WM_XBUTTONUP || mensaje == WM_XBUTTONDBLCLK) {
        datos = GET_XBUTTON_WPARAM(wp);
    }
    p.x -= origen.x;
    p.y -= origen.y;
    return EntradaRaton{static_cast<COREWEBVIEW2_MOUSE_EVENT_KIND>(mensaje),
                        static_cast<COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS>(GET_KEYSTATE_WPARAM(wp)), datos, p};
}

void Entregas::entregar(const std::string& mensaje, std::function<void(bool)> hecho) {
    if (!publicar_ || !cola_.empty()) {
        cola_.push_back({mensaje, std::move(hecho)});
        return;
    }
    const bool bien = publicar_(mensaje);
    if (hecho) hecho(bien);
}

void Entregas::lista(Publicar publicar) {
    publicar_ = std::move(publicar);
    while (publicar_ && !cola_.empty()) {
        Pendiente p = std::move(cola_.front());
        cola_.pop_front();
        const bool bien = publicar_(p.mensaje);
        if (p.hecho) p.hecho(bien);
    }
}

void Entregas::no_lista() { publicar_ = nullptr; }

// transporte_webview2.js, embedded by the build.
const wchar_t* const GUION_TRANSPORTE =
#include "transporte_webview2.inc"
    ;


}  // namespace webview2
