#pragma once

// Objects of our own implementing the WebView2 SDK's interfaces that the view's code calls: event
// arguments, requests and responses, an environment, and (over the generated E_NOTIMPL classes) the
// view, its controller and its settings, recording what they are told.

#include "comun/json.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/vista_webview2_manejadores.hpp"
#include "webview2_falsos.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace falsos_webview2 {

using namespace webview2;

template <class T, class... A>
ComPtr<T> nuevo(A&&... a) {
    ComPtr<T> p;
    p.Attach(new T(std::forward<A>(a)...));
    return p;
}

inline HRESULT dar(const std::string& texto, LPWSTR* salida) { return copiar_texto(a_utf16(texto), salida); }

class PeticionFalsa final : public ObjetoCom<ICoreWebView2WebResourceRequest> {
public:
    explicit PeticionFalsa(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return dar(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* m) override { return dar("GET", m); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** c) override { return *c = nullptr, S_OK; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }

private:
    std::string uri_;
};

// What CreateWebResourceResponse was given.
class RespuestaFalsa final : public ObjetoCom<ICoreWebView2WebResourceResponse> {
public:
    RespuestaFalsa(IStream* contenido, int estado, std::wstring razon, std::wstring cabeceras)
        : contenido_(contenido), estado_(estado), razon_(std::move(razon)), cabeceras_(std::move(cabeceras)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** c) override { return contenido_.CopyTo(c); }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* e) override { return *e = estado_, S_OK; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* r) override { return copiar_texto(razon_, r); }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

    std::string bytes() const {
        std::string todo;
        if (!contenido_) return todo;
        contenido_->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        char trozo[4096];
        ULONG leidos = 0;
        while (SUCCEEDED(contenido_->Read(trozo, sizeof trozo, &leidos)) && leidos > 0) todo.append(trozo, leidos);
        return todo;
    }
    int estado() const { return estado_; }
    std::string cabeceras() const { return a_utf8(cabeceras_); }

private:
    ComPtr<IStream> contenido_;
    int estado_;
    std::wstring razon_, cabeceras_;
};


// Settings, recording what is switched on or off.
class AjustesFalsos final : public FalsoICoreWebView2Settings3 {
public:
    std::map<std::string, BOOL> puestos;
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL b) override { return poner("herramientas", b); }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL b) override { return poner("menu", b); }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL b) override { return poner("estado", b); }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL b) override { return poner("zoom", b); }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL b) override { return poner("objetos", b); }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL b) override { return poner("mensajes", b); }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL b) override { return poner("teclas", b); }

private:
    HRESULT poner(const char* nombre, BOOL b) {
        puestos[nombre] = b;
        return S_OK;
    }
};

// The view: keeps the handlers it is given and writes down, in `pasos`, what it was asked to do.
class VistaFalsa final : public FalsoICoreWebView2 {
public:
    std::vector<std::string> pasos;
    std::wstring guion;
    ComPtr<AjustesFalsos> ajustes = nuevo<AjustesFalsos>();
    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> al_pedir;
    ComPtr<ICoreWebView2WebMessageReceivedEventHandler> al_mensaje;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> al_navegar, al_navegar_marco;
    ComPtr<ICoreWebView2NewWindowRequestedEventHandler> al_abrir;
    ComPtr<ICoreWebView2NavigationCompletedEventHandler> al_cargar;
    ComPtr<ICoreWebView2ProcessFailedEventHandler> al_fallar;
    int quitados = 0;

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** a) override {
        *a = ajustes.Get();  // the base of what the fake implements, as the runtime's own would give
        (*a)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* f) override { return dar(fuente_, f); }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        fuente_ = a_utf8(uri);
        pasos.push_back("navegar " + fuente_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR js, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* hecho) override {
        guion = js;
        pasos.push_back("guion");
        if (hecho) hecho->Invoke(S_OK, L"1");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        pasos.push_back("filtro " + a_utf8(uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR m) override {
        pasos.push_back("mensaje " + a_utf8(m));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                                       EventRegistrationToken*) override {
        return al_pedir = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                     EventRegistrationToken*) override {
        return al_mensaje = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                     EventRegistrationToken*) override {
        return al_navegar = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                          EventRegistrationToken*) override {
        return al_navegar_marco = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                     EventRegistrationToken*) override {
        return al_abrir = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                      EventRegistrationToken*) override {
        return al_cargar = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                                EventRegistrationToken*) override {
        return al_fallar = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return quitar(al_pedir); }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return quitar(al_mensaje); }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return quitar(al_navegar); }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
        return quitar(al_navegar_marco);
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return quitar(al_abrir); }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override { return quitar(al_cargar); }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return quitar(al_fallar); }

    // The page's document has loaded.
    void cargada() { al_cargar->Invoke(this, nullptr); }
    // The next steps since the last call.
    std::vector<std::string> nuevos_pasos() {
        std::vector<std::string> n(pasos.begin() + static_cast<std::ptrdiff_t>(leidos_), pasos.end());
        leidos_ = pasos.size();
        return n;
    }

private:
    template <class P>
    HRESULT quitar(P& p) {
        p.Reset();
        ++quitados;
        return S_OK;
    }
    std::string fuente_;
    std::size_t leidos_ = 0;
};

class ControladorFalso final : public FalsoICoreWebView2Controller3 {
public:
    ComPtr<VistaFalsa> vista = nuevo<VistaFalsa>();
    std::optional<RECT> area;
    std::optional<BOOL> visible;
    std::optional<COREWEBVIEW2_COLOR> fondo;
    std::optional<double> escala;
    std::optional<BOOL> sigue_al_monitor;
    int enfoques = 0;
    bool cerrado = false;

    // As the runtime's: each version of the interface, from the one object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objeto) override {
        if (objeto && (iid == __uuidof(ICoreWebView2Controller) || iid == __uuidof(ICoreWebView2Controller2))) {
            *objeto = static_cast<ICoreWebView2Controller3*>(this);
            AddRef();
            return S_OK;
        }
        return FalsoICoreWebView2Controller3::QueryInterface(iid, objeto);
    }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double e) override { return escala = e, S_OK; }
    HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL b) override {
        return sigue_al_monitor = b, S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** v) override { return vista.CopyTo(v); }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override { return area = r, S_OK; }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL b) override { return visible = b, S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return ++enfoques, S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override { return cerrado = true, S_OK; }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override { return fondo = c, S_OK; }
};

// The controller of a view hosted on a visual: what it is connected to, each mouse input it is sent,
// the cursor it wants. The rest of a controller comes from the ControladorFalso it carries.
class ControladorCompuestoFalso final : public FalsoICoreWebView2CompositionController {
public:
    struct Entrada {
        COREWEBVIEW2_MOUSE_EVENT_KIND tipo;
        COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS teclas;
        UINT32 datos;
        POINT punto;
    };
    ComPtr<ControladorFalso> controlador = nuevo<ControladorFalso>();
    ComPtr<IUnknown> raiz;
    int raices = 0;  // put_RootVisualTarget calls
    std::vector<Entrada> entradas;
    ComPtr<ICoreWebView2CursorChangedEventHandler> al_cambiar_cursor;
    HCURSOR cursor = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objeto) override {
        if (objeto && (iid == __uuidof(ICoreWebView2Controller) || iid == __uuidof(ICoreWebView2Controller2) ||
                       iid == __uuidof(ICoreWebView2Controller3)))
            return controlador->QueryInterface(iid, objeto);
        return FalsoICoreWebView2CompositionController::QueryInterface(iid, objeto);
    }
    HRESULT STDMETHODCALLTYPE put_RootVisualTarget(IUnknown* v) override {
        ++raices;
        raiz = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND tipo,
                                             COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS teclas, UINT32 datos,
                                             POINT punto) override {
        entradas.push_back({tipo, teclas, datos, punto});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cursor(HCURSOR* c) override { return *c = cursor, S_OK; }
    HRESULT STDMETHODCALLTYPE add_CursorChanged(ICoreWebView2CursorChangedEventHandler* h,
                                                EventRegistrationToken*) override {
        return al_cambiar_cursor = h, S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_CursorChanged(EventRegistrationToken) override {
        return al_cambiar_cursor.Reset(), S_OK;
    }
};

// The environment: answers resource responses at once, and keeps each controller request for the
// test to complete when it chooses.
class EntornoFalso final : public FalsoICoreWebView2Environment3 {
public:
    struct Pedido {
        HWND ventana;
        ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> hecho;
    };
    struct PedidoCompuesto {
        HWND ventana;
        ComPtr<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler> hecho;
    };
    std::vector<Pedido> pedidos;
    std::vector<PedidoCompuesto> pedidos_compuestos;

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
        HWND ventana, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* hecho) override {
        pedidos_compuestos.push_back({ventana, hecho});
        return S_OK;
    }
    ComPtr<ControladorCompuestoFalso> completar_compuesto() {
        auto c = nuevo<ControladorCompuestoFalso>();
        PedidoCompuesto p = pedidos_compuestos.front();
        pedidos_compuestos.erase(pedidos_compuestos.begin());
        p.hecho->Invoke(S_OK, c.Get());
        return c;
    }

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND ventana, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* hecho) override {
        pedidos.push_back({ventana, hecho});
        return S_OK;
    }
    // Completes the oldest request with a new controller, and gives it.
    ComPtr<ControladorFalso> completar() {
        auto c = nuevo<ControladorFalso>();
        Pedido p = pedidos.front();
        pedidos.erase(pedidos.begin());
        p.hecho->Invoke(S_OK, c.Get());
        return c;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* contenido, int estado, LPCWSTR razon,
                                                        LPCWSTR cabeceras,
                                                        ICoreWebView2WebResourceResponse** respuesta) override {
        *respuesta = new RespuestaFalsa(contenido, estado, razon ? razon : L"", cabeceras ? cabeceras : L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* v) override { return dar("0.0.0.0", v); }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                             EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
};
class ArgsRecursoFalsos final : public ObjetoCom<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    explicit ArgsRecursoFalsos(const std::string& uri) : peticion_(nuevo<PeticionFalsa>(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** p) override { return peticion_.CopyTo(p); }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** r) override {
        return respuesta_.CopyTo(r);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
        respuesta_ = r;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* c) override {
        return *c = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, S_OK;
    }
    const RespuestaFalsa* respuesta() const { return static_cast<RespuestaFalsa*>(respuesta_.Get()); }

private:
    ComPtr<ICoreWebView2WebResourceRequest> peticion_;
    ComPtr<ICoreWebView2WebResourceResponse> respuesta_;
};

class ArgsMensajeFalsos final : public ObjetoCom<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // `texto` absent: the page posted something that is not a string.
    ArgsMensajeFalsos(std::string fuente, std::optional<std::string> texto)
        : fuente_(std::move(fuente)), texto_(std::move(texto)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* f) override { return dar(fuente_, f); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* j) override {
        return dar(texto_ ? volcar_json(json(*texto_)) : "{}", j);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* t) override {
        if (!texto_) return *t = nullptr, E_INVALIDARG;
        return dar(*texto_, t);
    }

private:
    std::string fuente_;
    std::optional<std::string> texto_;
};

class ArgsNavegacionFalsos final : public ObjetoCom<ICoreWebView2NavigationStartingEventArgs> {
public:
    explicit ArgsNavegacionFalsos(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* u) override { return dar(uri_, u); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* b) override { return *b = TRUE, S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* b) override { return *b = FALSE, S_OK; }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* c) override { return *c = cancelada_, S_OK; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL c) override { return cancelada_ = c, S_OK; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return *id = 1, S_OK; }
    bool cancelada() const { return cancelada_; }

private:
    std::string uri_;
    BOOL cancelada_ = FALSE;
};

class ArgsVentanaNuevaFalsos final : public ObjetoCom<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit ArgsVentanaNuevaFalsos(std::string uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* u) override { return dar(uri_, u); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** v) override { return *v = nullptr, S_OK; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL h) override { return atendida_ = h, S_OK; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* h) override { return *h = atendida_, S_OK; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* b) override { return *b = TRUE, S_OK; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }
    bool atendida() const { return atendida_; }

private:
    std::string uri_;
    BOOL atendida_ = FALSE;
};

class ArgsFalloFalsos final : public ObjetoCom<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ArgsFalloFalsos(COREWEBVIEW2_PROCESS_FAILED_KIND tipo) : tipo_(tipo) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* t) override {
        return *t = tipo_, S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND tipo_;
};

class ArgsCargaFalsos final : public ObjetoCom<ICoreWebView2NavigationCompletedEventArgs> {
public:
    explicit ArgsCargaFalsos(COREWEBVIEW2_WEB_ERROR_STATUS estado) : estado_(estado) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* b) override {
        return *b = estado_ == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* e) override {
        return *e = estado_, S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return *id = 2, S_OK; }

private:
    COREWEBVIEW2_WEB_ERROR_STATUS estado_;
};

// Keeps what the view told it; lets through our own pages only, as the framework's receptor does.
class ReceptorGrabado final : public ReceptorVentana {
public:
    struct Mensaje {
        std::string origen, texto;
        std::unique_ptr<RespuestaPagina> respuesta;
    };
    std::vector<Mensaje> mensajes;
    std::vector<std::pair<std::string, bool>> navegaciones;

    void al_mensaje(const std::string& origen, const std::string& texto, std::unique_ptr<RespuestaPagina> r) override {
        mensajes.push_back({origen, texto, std::move(r)});
    }
    std::vector<CargaPagina> cargas;
    void al_cargar(CargaPagina c) override { cargas.push_back(c); }
    bool al_navegar(const std::string& direccion, bool ventana_nueva) override {
        navegaciones.emplace_back(direccion, ventana_nueva);
        return !ventana_nueva && ruta_propia(direccion).has_value();
    }
    void al_pedir_cierre() override {}
};

}  // namespace falsos_webview2
