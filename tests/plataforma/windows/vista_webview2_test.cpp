// The WebView2 view's handlers, driven with objects of our own that implement the SDK's interfaces
// (wine has no runtime), and the factory's start-up failure with the real loader and without one.
#include "comun/json.hpp"
#include "marco/configuracion.hpp"
#include "marco/recursos.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/cargador_webview2.hpp"
#include "plataforma/windows/vista_webview2.hpp"
#include "plataforma/windows/vista_webview2_manejadores.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace webview2;
namespace fs = std::filesystem;

template <class T, class... A>
ComPtr<T> nuevo(A&&... a) {
    ComPtr<T> p;
    p.Attach(new T(std::forward<A>(a)...));
    return p;
}

HRESULT dar(const std::string& texto, LPWSTR* salida) { return copiar_texto(a_utf16(texto), salida); }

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

class EntornoFalso final : public ObjetoCom<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* contenido, int estado, LPCWSTR razon, LPCWSTR cabeceras,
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
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** r) override { return respuesta_.CopyTo(r); }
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
    void al_cargar(CargaPagina) override {}
    bool al_navegar(const std::string& direccion, bool ventana_nueva) override {
        navegaciones.emplace_back(direccion, ventana_nueva);
        return !ventana_nueva && ruta_propia(direccion).has_value();
    }
    void al_pedir_cierre() override {}
};

const std::string PAGINA = std::string(ORIGEN) + "/index.html";

ProveedorRecursos proveedor_de(const marco::TablaRecursos& tabla) {
    return [&tabla](const std::string& ruta) -> std::optional<RecursoServido> {
        auto r = tabla.servir(ruta);
        if (!r) return std::nullopt;
        return RecursoServido{std::move(r->bytes), std::move(r->tipo)};
    };
}

TEST(VistaWebview2Recursos, CadaRutaConSuTipoYLoQueNoEstaConLaReserva) {
    const auto& tabla = marco::recursos_app();
    const auto proveedor = proveedor_de(tabla);
    auto entorno = nuevo<EntornoFalso>();
    const struct {
        const char* extension;
        const char* tipo;
    } tipos[] = {{".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"}, {".ttf", "font/ttf"}};
    ASSERT_GE(tabla.tamano(), 10u);
    for (const auto& ruta : tabla.rutas()) {
        auto args = nuevo<ArgsRecursoFalsos>(ORIGEN + ruta);
        ASSERT_EQ(servir_recurso(entorno.Get(), args.Get(), proveedor), S_OK) << ruta;
        const auto* r = args->respuesta();
        ASSERT_TRUE(r) << ruta;
        EXPECT_EQ(r->estado(), 200) << ruta;
        EXPECT_EQ(r->bytes(), tabla.servir(ruta)->bytes) << ruta;
        const char* tipo = nullptr;
        for (const auto& t : tipos)
            if (ruta.ends_with(t.extension)) tipo = t.tipo;
        ASSERT_TRUE(tipo) << "sin tipo esperado para " << ruta;
        EXPECT_EQ(r->cabeceras(), std::string("Content-Type: ") + tipo) << ruta;
    }
    const struct {
        std::string pedida;
        const char* servida;
    } reservas[] = {
        {ORIGEN, "/index.html"},
        {std::string(ORIGEN) + "/", "/index.html"},
        {std::string(ORIGEN) + "/isla", "/isla.html"},
        {std::string(ORIGEN) + "/isla.html?v=2#arriba", "/isla.html"},
        {std::string(ORIGEN) + "/no/existe.png", "/index.html"},
    };
    for (const auto& c : reservas) {
        auto args = nuevo<ArgsRecursoFalsos>(c.pedida);
        ASSERT_EQ(servir_recurso(entorno.Get(), args.Get(), proveedor), S_OK) << c.pedida;
        ASSERT_TRUE(args->respuesta()) << c.pedida;
        EXPECT_EQ(args->respuesta()->estado(), 200) << c.pedida;
        EXPECT_EQ(args->respuesta()->bytes(), tabla.servir(c.servida)->bytes) << c.pedida;
        EXPECT_EQ(args->respuesta()->cabeceras(), "Content-Type: text/html; charset=utf-8") << c.pedida;
    }
    // Other origins are not ours to answer; and with nothing to serve, ours answers 404.
    for (const std::string otra : {"https://otro.example/index.html", "https://sibra.localhost.otro.example/index.html",
                                   "http://sibra.localhost/index.html"}) {
        auto args = nuevo<ArgsRecursoFalsos>(otra);
        EXPECT_EQ(servir_recurso(entorno.Get(), args.Get(), proveedor), S_OK);
        EXPECT_FALSE(args->respuesta()) << otra;
    }
    auto args = nuevo<ArgsRecursoFalsos>(PAGINA);
    EXPECT_EQ(servir_recurso(entorno.Get(), args.Get(), ProveedorRecursos()), S_OK);
    ASSERT_TRUE(args->respuesta());
    EXPECT_EQ(args->respuesta()->estado(), 404);
}

TEST(VistaWebview2Mensajes, ElMensajeDeLaPaginaLlegaTalCualYSuRespuestaVuelveComoMensaje) {
    ReceptorGrabado receptor;
    std::vector<std::string> enviados;
    auto enviar = [&](const std::string& m) { enviados.push_back(m); };
    // Quotes, markup, a line separator and a script end tag travel as data.
    const std::string hostil = R"({"tipo":"invocar","comando":"historial_buscar","args":{"q":"</script><img src=x onerror=alert(1)>\"'` )"
                               "\xe2\x80\xa8 ñ ✓\"}})";
    auto sobre = [](std::uint64_t id, const std::string& texto) {
        return volcar_json(json{{"id", id}, {"texto", texto}});
    };
    for (const std::uint64_t id : {std::uint64_t{1}, std::uint64_t{9007199254740991}}) {
        auto args = nuevo<ArgsMensajeFalsos>(PAGINA, sobre(id, hostil));
        ASSERT_EQ(recibir_mensaje(args.Get(), receptor, enviar), S_OK);
    }
    ASSERT_EQ(receptor.mensajes.size(), 2u);
    for (const auto& m : receptor.mensajes) {
        EXPECT_EQ(m.origen, PAGINA);
        EXPECT_EQ(m.texto, hostil);
    }
    const std::string respuesta = R"({"texto":"</script>\"' \u2028"})";
    receptor.mensajes[0].respuesta->resolver(respuesta);
    receptor.mensajes[0].respuesta->resolver("otra vez");  // one reply only
    receptor.mensajes[1].respuesta->rechazar("sin conexión");
    ASSERT_EQ(enviados.size(), 2u);
    auto primero = leer_json(enviados[0]);
    ASSERT_TRUE(primero) << enviados[0];
    EXPECT_EQ(*primero, (json{{"tipo", "respuesta"}, {"id", 1}, {"bien", true}, {"texto", respuesta}}));
    auto segundo = leer_json(enviados[1]);
    ASSERT_TRUE(segundo) << enviados[1];
    EXPECT_EQ(*segundo,
              (json{{"tipo", "respuesta"}, {"id", 9007199254740991ull}, {"bien", false}, {"texto", "sin conexión"}}));
    // A reply dropped unanswered settles the promise with null.
    auto args = nuevo<ArgsMensajeFalsos>(PAGINA, sobre(3, "{}"));
    ASSERT_EQ(recibir_mensaje(args.Get(), receptor, enviar), S_OK);
    ASSERT_EQ(receptor.mensajes.size(), 3u);
    receptor.mensajes[2].respuesta.reset();
    ASSERT_EQ(enviados.size(), 3u);
    EXPECT_EQ(leer_json(enviados[2])->at("texto"), "null");
}

TEST(VistaWebview2Mensajes, LoQueNoEsDeNuestraPaginaNiDelTransporteNoLlega) {
    ReceptorGrabado receptor;
    int enviados = 0;
    const struct {
        const char* caso;
        std::string fuente;
        std::optional<std::string> texto;
    } casos[] = {
        {"otra página", "https://otro.example/", R"({"id":1,"texto":"{}"})"},
        {"un nombre que empieza como el nuestro", "https://sibra.localhost.otro.example/", R"({"id":1,"texto":"{}"})"},
        {"no es un texto", PAGINA, std::nullopt},
        {"no es JSON", PAGINA, "hola"},
        {"sin id", PAGINA, R"({"texto":"{}"})"},
        {"id negativo", PAGINA, R"({"id":-1,"texto":"{}"})"},
        {"id de texto", PAGINA, R"({"id":"1","texto":"{}"})"},
        {"texto que no es texto", PAGINA, R"({"id":1,"texto":{}})"},
        {"una lista", PAGINA, "[1,2]"},
    };
    for (const auto& c : casos) {
        auto args = nuevo<ArgsMensajeFalsos>(c.fuente, c.texto);
        EXPECT_EQ(recibir_mensaje(args.Get(), receptor, [&](const std::string&) { ++enviados; }), S_OK) << c.caso;
        EXPECT_TRUE(receptor.mensajes.empty()) << c.caso;
    }
    EXPECT_EQ(enviados, 0);
}

TEST(VistaWebview2Navegacion, SoloNuestrasPaginasYNingunaVentanaNueva) {
    const struct {
        std::string direccion;
        bool sigue;
    } casos[] = {
        {PAGINA, true},
        {std::string(ORIGEN) + "/isla.html", true},
        {"https://otro.example/", false},
        {"https://telmora.example/privacidad", false},  // the maker's link: the receptor opens the browser
        {"file:///C:/Windows/win.ini", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : casos) {
        ReceptorGrabado receptor;
        auto args = nuevo<ArgsNavegacionFalsos>(c.direccion);
        EXPECT_EQ(decidir_navegacion(args.Get(), receptor), c.sigue) << c.direccion;
        EXPECT_EQ(args->cancelada(), !c.sigue) << c.direccion;
        EXPECT_EQ(receptor.navegaciones, (std::vector<std::pair<std::string, bool>>{{c.direccion, false}}));

        ReceptorGrabado receptor_nueva;
        auto nueva = nuevo<ArgsVentanaNuevaFalsos>(c.direccion);
        EXPECT_EQ(decidir_ventana_nueva(nueva.Get(), receptor_nueva), S_OK);
        EXPECT_TRUE(nueva->atendida()) << c.direccion;
        ComPtr<ICoreWebView2> ventana;
        nueva->get_NewWindow(&ventana);
        EXPECT_FALSE(ventana);
        EXPECT_EQ(receptor_nueva.navegaciones, (std::vector<std::pair<std::string, bool>>{{c.direccion, true}}));
    }
}

TEST(VistaWebview2Fallos, LaPaginaCaidaSeRecargaYElNavegadorCaidoRehaceLaVista) {
    const struct {
        COREWEBVIEW2_PROCESS_FAILED_KIND tipo;
        Recuperacion esperada;
    } casos[] = {
        {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, Recuperacion::Recrear},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, Recuperacion::Recargar},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, Recuperacion::Recargar},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, Recuperacion::Nada},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, Recuperacion::Nada},
    };
    for (const auto& c : casos) {
        auto args = nuevo<ArgsFalloFalsos>(c.tipo);
        EXPECT_EQ(recuperacion_de(args.Get()), c.esperada) << static_cast<int>(c.tipo);
    }
}

TEST(VistaWebview2Entregas, LoDadoAntesDeEstarListaSaleDespuesEnOrden) {
    Entregas entregas;
    std::vector<std::string> publicados, hechos;
    bool publicar_bien = true;
    auto publicar = [&](const std::string& m) {
        publicados.push_back(m);
        return publicar_bien;
    };
    auto dar = [&](const std::string& m) {
        entregas.entregar(m, [&, m](bool bien) { hechos.push_back(m + (bien ? "" : "!")); });
    };
    dar("a");
    dar("b");
    dar("c");
    EXPECT_TRUE(publicados.empty());
    EXPECT_EQ(entregas.esperando(), 3u);
    entregas.lista(publicar);
    dar("d");
    EXPECT_EQ(publicados, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(hechos, publicados);
    // Reloading: it waits again, and a post that fails says so.
    entregas.no_lista();
    dar("e");
    EXPECT_EQ(publicados.size(), 4u);
    publicar_bien = false;
    entregas.lista(publicar);
    EXPECT_EQ(publicados.back(), "e");
    EXPECT_EQ(hechos.back(), "e!");
}

TEST(VistaWebview2Fabrica, SinCargadorOSinRuntimeFallaConElTextoQueMuestraElArranque) {
    auto sin_cargador = crear_fabrica_webview2(fs::path(L"C:\\no-existe\\WebView2Loader.dll"));
    ASSERT_FALSE(sin_cargador);
    EXPECT_NE(sin_cargador.error().find("WebView2Loader.dll"), std::string::npos) << sin_cargador.error();
    EXPECT_NE(sin_cargador.error().find("no está disponible"), std::string::npos) << sin_cargador.error();

    // The real loader ships beside the program (and these tests); wine has no runtime for it to find.
    ASSERT_TRUE(fs::exists(ruta_cargador_webview2())) << a_utf8(ruta_cargador_webview2().wstring());
    auto cargador = cargar_webview2();
    ASSERT_TRUE(cargador) << cargador.error();
    auto sin_runtime = crear_fabrica_webview2();
    ASSERT_FALSE(sin_runtime);
    EXPECT_NE(sin_runtime.error().find("el runtime de WebView2 no está disponible"), std::string::npos)
        << sin_runtime.error();
    EXPECT_FALSE(version_runtime_webview2(*cargador));
}

}  // namespace
