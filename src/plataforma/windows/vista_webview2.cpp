// The web content of a window in WebView2: one environment for every view of the run, our pages served
// from our own origin out of the asset table, the page bridge over web messages (as data, never as
// script), navigation away and new windows refused.
#include "plataforma/windows/vista_webview2.hpp"

#include "comun/informe.hpp"
#include "plataforma/carpeta.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/cargador_webview2.hpp"
#include "plataforma/windows/vista_webview2_manejadores.hpp"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace webview2 {

namespace {

std::string texto_hr(HRESULT hr) { return texto_error_windows(static_cast<unsigned long>(hr)); }

// The environment every view shares (one browser process for the run), made on the first request.
// When its browser process dies, the views that made it ask for a new one. UI thread only.
class Entorno : public std::enable_shared_from_this<Entorno> {
public:
    using Listo = std::function<void(HRESULT, ICoreWebView2Environment*)>;

    explicit Entorno(CrearEntorno crear) : crear_(std::move(crear)) {}

    void pedir(Listo listo) {
        if (entorno_) {
            listo(S_OK, entorno_.Get());
            return;
        }
        esperando_.push_back(std::move(listo));
        if (creando_) return;
        creando_ = true;
        auto al_crear = manejador<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                  ICoreWebView2Environment*>([yo = shared_from_this()](HRESULT hr, ICoreWebView2Environment* e) {
            yo->terminar(hr, e);
            return S_OK;
        });
        const HRESULT hr = crear_(al_crear.Get());
        if (FAILED(hr)) terminar(hr, nullptr);
    }

    // `viejo` lost its browser process: the next request makes a new environment.
    void olvidar(ICoreWebView2Environment* viejo) {
        if (entorno_.Get() == viejo) entorno_.Reset();
    }

private:
    void terminar(HRESULT hr, ICoreWebView2Environment* e) {
        creando_ = false;
        if (SUCCEEDED(hr) && e) entorno_ = e;
        else informar("[marco] no se pudo crear el entorno de WebView2: " + texto_hr(FAILED(hr) ? hr : E_FAIL));
        auto esperando = std::move(esperando_);
        esperando_.clear();
        for (auto& f : esperando) f(SUCCEEDED(hr) && e ? S_OK : (FAILED(hr) ? hr : E_FAIL), entorno_.Get());
    }

    CrearEntorno crear_;
    ComPtr<ICoreWebView2Environment> entorno_;
    bool creando_ = false;
    std::vector<Listo> esperando_;
};

class VistaWebview2 final : public VistaWeb {
public:
    VistaWebview2(HWND ventana, const OpcionesVentana& opciones, ReceptorVentana& receptor,
                  std::shared_ptr<Entorno> entorno, std::shared_ptr<ProveedorRecursos> proveedor)
        : ventana_(ventana), direccion_(opciones.direccion), transparente_(opciones.transparente),
          receptor_(receptor), entorno_(std::move(entorno)), proveedor_(std::move(proveedor)) {
        GetClientRect(ventana_, &area_);
        visible_ = IsWindowVisible(ventana_) != FALSE;
        iniciar();
    }

    ~VistaWebview2() override {
        vivo_.reset();  // callbacks still on their way find the view gone
        cerrar();
    }

    void ajustar(const RECT& area) override {
        area_ = area;
        if (controlador_) controlador_->put_Bounds(area_);
    }
    void mostrar(bool si) override {
        visible_ = si;
        if (controlador_) controlador_->put_IsVisible(si ? TRUE : FALSE);
    }
    void enfocar() override {
        if (controlador_) controlador_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        else enfocar_al_crear_ = true;
    }
    void entregar(const std::string& mensaje, std::function<void(bool)> hecho) override {
        entregas_.entregar(mensaje, std::move(hecho));
    }
    std::string direccion() const override {
        LPWSTR fuente = nullptr;
        if (vista_ && SUCCEEDED(vista_->get_Source(&fuente))) return a_utf8(tomar_texto(fuente));
        return direccion_;
    }

private:
    // Runs `f` only while the view lives.
    template <class F>
    auto si_vive(F f) {
        return [vivo = std::weak_ptr<bool>(vivo_), f = std::move(f)](auto&&... a) -> HRESULT {
            if (vivo.expired()) return S_OK;
            return f(std::forward<decltype(a)>(a)...);
        };
    }

    void iniciar() {
        entorno_->pedir(si_vive([this](HRESULT hr, ICoreWebView2Environment* e) -> HRESULT {
            if (FAILED(hr) || !e) return S_OK;  // already reported; the window stays empty
            entorno_actual_ = e;
            auto al_crear = manejador<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                      ICoreWebView2Controller*>(
                si_vive([this](HRESULT hr, ICoreWebView2Controller* c) { return al_crear_controlador(hr, c); }));
            const HRESULT r = e->CreateCoreWebView2Controller(ventana_, al_crear.Get());
            if (FAILED(r)) informar("[marco] no se pudo crear la vista de WebView2: " + texto_hr(r));
            return S_OK;
        }));
    }

    HRESULT al_crear_controlador(HRESULT hr, ICoreWebView2Controller* controlador) {
        if (FAILED(hr) || !controlador) {
            informar("[marco] no se pudo crear la vista de WebView2: " + texto_hr(FAILED(hr) ? hr : E_FAIL));
            return S_OK;
        }
        controlador_ = controlador;
        if (FAILED(controlador_->get_CoreWebView2(&vista_)) || !vista_) {
            controlador_.Reset();
            return S_OK;
        }
        configurar();
        controlador_->put_Bounds(area_);
        controlador_->put_IsVisible(visible_ ? TRUE : FALSE);
        if (enfocar_al_crear_) controlador_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        enfocar_al_crear_ = false;
        // The transport must be in place before the page's first script: navigate once it is.
        auto al_anadir = manejador<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
            si_vive([this](HRESULT, LPCWSTR) -> HRESULT {
                if (vista_) vista_->Navigate(a_utf16(direccion_).c_str());
                return S_OK;
            }));
        if (FAILED(vista_->AddScriptToExecuteOnDocumentCreated(GUION_TRANSPORTE, al_anadir.Get())))
            vista_->Navigate(a_utf16(direccion_).c_str());
        return S_OK;
    }

    void configurar() {
        ComPtr<ICoreWebView2Settings> ajustes;
        if (SUCCEEDED(vista_->get_Settings(&ajustes)) && ajustes) {
            ajustes->put_AreDevToolsEnabled(FALSE);
            ajustes->put_AreDefaultContextMenusEnabled(FALSE);
            ajustes->put_IsStatusBarEnabled(FALSE);
            ajustes->put_IsZoomControlEnabled(FALSE);
            ajustes->put_AreHostObjectsAllowed(FALSE);
            ajustes->put_IsWebMessageEnabled(TRUE);
            ComPtr<ICoreWebView2Settings3> ajustes3;
            // Reload, find, print and the like are not the pages' keys.
            if (SUCCEEDED(ajustes.As(&ajustes3))) ajustes3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
        if (transparente_) {
            ComPtr<ICoreWebView2Controller2> controlador2;
            if (SUCCEEDED(controlador_.As(&controlador2))) controlador2->put_DefaultBackgroundColor({0, 0, 0, 0});
        }
        // The pages follow the system's light or dark choice; reduced motion follows the system's
        // animation setting and the language the system's display language, both by the runtime itself.
        ComPtr<ICoreWebView2_13> vista13;
        ComPtr<ICoreWebView2Profile> perfil;
        if (SUCCEEDED(vista_.As(&vista13)) && SUCCEEDED(vista13->get_Profile(&perfil)) && perfil)
            perfil->put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO);

        const std::wstring filtro = a_utf16(std::string(ORIGEN) + "/*");
        vista_->AddWebResourceRequestedFilter(filtro.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        vista_->add_WebResourceRequested(
            manejador<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebResourceRequestedEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    return servir_recurso(entorno_actual_.Get(), args, *proveedor_);
                }))
                .Get(),
            &fichas_[0]);
        vista_->add_WebMessageReceived(
            manejador<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    return recibir_mensaje(args, receptor_, [vivo = std::weak_ptr<bool>(vivo_), this](const std::string& t) {
                        if (!vivo.expired()) publicar(t);
                    });
                }))
                .Get(),
            &fichas_[1]);
        vista_->add_NavigationStarting(
            manejador<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                    if (!decidir_navegacion(args, receptor_)) return S_OK;
                    // Until the new document has loaded, what is posted would reach the old one.
                    entregas_.no_lista();
                    receptor_.al_cargar(CargaPagina::Empezada);
                    return S_OK;
                }))
                .Get(),
            &fichas_[2]);
        vista_->add_FrameNavigationStarting(
            manejador<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                    decidir_navegacion(args, receptor_);
                    return S_OK;
                }))
                .Get(),
            &fichas_[3]);
        vista_->add_NewWindowRequested(
            manejador<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    return decidir_ventana_nueva(args, receptor_);
                }))
                .Get(),
            &fichas_[4]);
        vista_->add_NavigationCompleted(
            manejador<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                    if (!navegacion_terminada(args)) return S_OK;
                    receptor_.al_cargar(CargaPagina::Terminada);
                    entregas_.lista([this](const std::string& m) { return publicar(m); });
                    return S_OK;
                }))
                .Get(),
            &fichas_[5]);
        vista_->add_ProcessFailed(
            manejador<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                    recuperar(recuperacion_de(args));
                    return S_OK;
                }))
                .Get(),
            &fichas_[6]);
    }

    bool publicar(const std::string& mensaje) {
        return vista_ && SUCCEEDED(vista_->PostWebMessageAsString(a_utf16(mensaje).c_str()));
    }

    void recuperar(Recuperacion r) {
        if (r == Recuperacion::Nada) return;
        entregas_.no_lista();
        if (r == Recuperacion::Recargar) {
            informar("[marco] el proceso de la página de WebView2 terminó; se vuelve a cargar " + direccion_);
            if (vista_) vista_->Navigate(a_utf16(direccion_).c_str());
            return;
        }
        informar("[marco] el proceso de WebView2 terminó; se vuelve a crear la vista de " + direccion_);
        entorno_->olvidar(entorno_actual_.Get());
        cerrar();
        iniciar();
    }

    void cerrar() {
        if (vista_) {
            vista_->remove_WebResourceRequested(fichas_[0]);
            vista_->remove_WebMessageReceived(fichas_[1]);
            vista_->remove_NavigationStarting(fichas_[2]);
            vista_->remove_FrameNavigationStarting(fichas_[3]);
            vista_->remove_NewWindowRequested(fichas_[4]);
            vista_->remove_NavigationCompleted(fichas_[5]);
            vista_->remove_ProcessFailed(fichas_[6]);
        }
        if (controlador_) controlador_->Close();
        vista_.Reset();
        controlador_.Reset();
        entorno_actual_.Reset();
    }

    HWND ventana_;
    std::string direccion_;
    bool transparente_;
    ReceptorVentana& receptor_;
    std::shared_ptr<Entorno> entorno_;
    std::shared_ptr<ProveedorRecursos> proveedor_;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
    ComPtr<ICoreWebView2Environment> entorno_actual_;
    ComPtr<ICoreWebView2Controller> controlador_;
    ComPtr<ICoreWebView2> vista_;
    EventRegistrationToken fichas_[7] = {};
    RECT area_{};
    bool visible_ = false;
    bool enfocar_al_crear_ = false;
    Entregas entregas_;
};

class FabricaWebview2 final : public FabricaVistas {
public:
    explicit FabricaWebview2(std::shared_ptr<Entorno> entorno) : entorno_(std::move(entorno)) {}

    std::string origen() const override { return ORIGEN; }
    void servir_recursos(ProveedorRecursos proveedor) override { *proveedor_ = std::move(proveedor); }
    Resultado<std::unique_ptr<VistaWeb>> crear(HWND ventana, const OpcionesVentana& opciones,
                                               ReceptorVentana& receptor) override {
        if (!IsWindow(ventana)) return fallo("no hay ventana para la vista web");
        return std::unique_ptr<VistaWeb>(std::make_unique<VistaWebview2>(ventana, opciones, receptor, entorno_, proveedor_));
    }

private:
    std::shared_ptr<Entorno> entorno_;
    std::shared_ptr<ProveedorRecursos> proveedor_ = std::make_shared<ProveedorRecursos>();
};

}  // namespace

std::unique_ptr<FabricaVistas> fabrica_con_entorno(CrearEntorno crear_entorno) {
    return std::make_unique<FabricaWebview2>(std::make_shared<Entorno>(std::move(crear_entorno)));
}

}  // namespace webview2

Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2(const fs::path& ruta_cargador) {
    auto cargador = cargar_webview2(ruta_cargador);
    if (!cargador) return cargador.fallo();
    auto version = version_runtime_webview2(*cargador);
    if (!version) return version.fallo();
    // WebView2 calls back on the thread that made it, which must be a single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (com == RPC_E_CHANGED_MODE) return fallo("la vista web necesita un hilo de interfaz de COM de un solo hilo");
    auto base = carpeta_base_usuario();
    if (!base) return fallo("no se encuentra la carpeta de datos del usuario para WebView2");
    // The runtime's own files (cache, cookies) under the per-user folder.
    const fs::path datos = *base / "app.telmora.escritorio" / "WebView2";
    std::error_code ec;
    fs::create_directories(datos, ec);
    if (ec) return fallo("no se pudo crear la carpeta de WebView2: " + a_utf8(datos.wstring()));
    const CargadorWebview2 c = *cargador;
    return webview2::fabrica_con_entorno(
        [c, datos](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* al_crear) {
            return c.crear_entorno(nullptr, datos.c_str(), nullptr, al_crear);
        });
}

Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2() {
    return crear_fabrica_webview2(ruta_cargador_webview2());
}
