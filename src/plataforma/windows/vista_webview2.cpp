// The web content of a window in WebView2: one environment for every view of the run, our pages served
// from our own origin out of the asset table, the page bridge over web messages (as data, never as
// script), navigation away and new windows refused.
#include "plataforma/windows/vista_webview2.hpp"

#include "comun/informe.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/cargador_webview2.hpp"
#include "plataforma/windows/vista_webview2_manejadores.hpp"

#include <knownfolders.h>
#include <shlobj.h>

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
        auto al_crear =
            manejador<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
                [yo = shared_from_this()](HRESULT hr, ICoreWebView2Environment* e) {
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

// Closes a controller that arrived for a view that is gone: nothing of it is left in the window.
void cerrar_huerfano(IUnknown* c) {
    ComPtr<ICoreWebView2Controller> controlador;
    if (c && SUCCEEDED(c->QueryInterface(IID_PPV_ARGS(&controlador))) && controlador) controlador->Close();
}

// The view of one window. A focusable window (the main one) hosts it windowed: the runtime's own child
// window takes the mouse and the keyboard focus. A window that never takes the focus (the pop-ups)
// hosts it on a DirectComposition visual of its own: the runtime makes no window there, so nothing of
// it can take the focus; our window gets the mouse and forwards it, and shows the view's cursor.
class VistaWebview2 final : public VistaWeb {
public:
    VistaWebview2(HWND ventana, const OpcionesVentana& opciones, ReceptorVentana& receptor,
                  std::shared_ptr<Entorno> entorno, std::shared_ptr<ProveedorRecursos> proveedor,
                  CrearComposicion crear_composicion)
        : ventana_(ventana), direccion_(opciones.direccion), transparente_(opciones.transparente),
          compuesta_(!opciones.enfocable), receptor_(receptor), entorno_(std::move(entorno)),
          proveedor_(std::move(proveedor)), crear_composicion_(std::move(crear_composicion)) {
        GetClientRect(ventana_, &area_);
        if (const UINT dpi = GetDpiForWindow(ventana_)) escala_ = dpi / 96.0;
        visible_ = IsWindowVisible(ventana_) != FALSE;
        iniciar();
    }

    ~VistaWebview2() override {
        vivo_.reset();  // callbacks still on their way find the view gone
        cerrar();
    }

    void ajustar(const RECT& area, double escala) override {
        area_ = area;
        escala_ = escala;
        if (controlador_) controlador_->put_Bounds(area_);
        poner_escala();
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

    bool raton(UINT mensaje, WPARAM wp, LPARAM lp) override {
        if (!compuesta_) return false;
        const auto entrada = entrada_raton(ventana_, mensaje, wp, lp, {area_.left, area_.top});
        if (!entrada) return false;
        if (mensaje == WM_MOUSELEAVE) {
            siguiendo_ = false;
        } else if (!siguiendo_) {
            // The page learns the mouse has left only from us.
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, ventana_, 0};
            siguiendo_ = TrackMouseEvent(&t) != FALSE;
        }
        // A press keeps the mouse until its release, as it would over a page of its own window.
        const WPARAM botones = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;
        if (mensaje == WM_LBUTTONDOWN || mensaje == WM_RBUTTONDOWN || mensaje == WM_MBUTTONDOWN ||
            mensaje == WM_XBUTTONDOWN)
            SetCapture(ventana_);
        else if ((mensaje == WM_LBUTTONUP || mensaje == WM_RBUTTONUP || mensaje == WM_MBUTTONUP ||
                  mensaje == WM_XBUTTONUP) &&
                 !(GET_KEYSTATE_WPARAM(wp) & botones) && GetCapture() == ventana_)
            ReleaseCapture();
        if (composicion_) composicion_->SendMouseInput(entrada->tipo, entrada->teclas, entrada->datos, entrada->punto);
        return true;
    }

    bool poner_cursor() override {
        if (!compuesta_ || !cursor_) return false;
        SetCursor(cursor_);
        return true;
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
    // The same for a controller's arrival; one that arrives for a view that is gone is closed.
    template <class C, class F>
    auto al_llegar(F f) {
        return [vivo = std::weak_ptr<bool>(vivo_), f = std::move(f)](HRESULT hr, C* c) -> HRESULT {
            if (vivo.expired()) {
                if (SUCCEEDED(hr)) cerrar_huerfano(c);
                return S_OK;
            }
            return f(hr, c);
        };
    }

    void iniciar() {
        entorno_->pedir(si_vive([this](HRESULT hr, ICoreWebView2Environment* e) -> HRESULT {
            if (FAILED(hr) || !e) return S_OK;  // already reported; the window stays empty
            entorno_actual_ = e;
            const HRESULT r = compuesta_ ? crear_compuesto(e) : crear_en_ventana(e);
            if (FAILED(r)) informar("[marco] no se pudo crear la vista de WebView2: " + texto_hr(r));
            return S_OK;
        }));
    }

    HRESULT crear_en_ventana(ICoreWebView2Environment* e) {
        auto al_crear = manejador<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                  ICoreWebView2Controller*>(al_llegar<ICoreWebView2Controller>(
            [this](HRESULT hr, ICoreWebView2Controller* c) { return al_crear_controlador(hr, c); }));
        return e->CreateCoreWebView2Controller(ventana_, al_crear.Get());
    }

    HRESULT crear_compuesto(ICoreWebView2Environment* e) {
        ComPtr<ICoreWebView2Environment3> e3;
        if (FAILED(e->QueryInterface(IID_PPV_ARGS(&e3))) || !e3) return E_NOINTERFACE;
        if (const HRESULT r = preparar_composicion(); FAILED(r)) return r;
        auto al_crear = manejador<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler, HRESULT,
                                  ICoreWebView2CompositionController*>(al_llegar<ICoreWebView2CompositionController>(
            [this](HRESULT hr, ICoreWebView2CompositionController* c) { return al_crear_compuesto(hr, c); }));
        return e3->CreateCoreWebView2CompositionController(ventana_, al_crear.Get());
    }

    // The window's DirectComposition tree: a target on the window and its root visual, which the view
    // fills. Made once for the view's life: a window takes one target.
    HRESULT preparar_composicion() {
        if (visual_) return S_OK;
        if (!crear_composicion_) return E_NOTIMPL;
        ComPtr<IDCompositionDevice> dispositivo;
        ComPtr<IDCompositionTarget> destino;
        ComPtr<IDCompositionVisual> visual;
        HRESULT r = crear_composicion_(&dispositivo);
        if (SUCCEEDED(r) && !dispositivo) r = E_FAIL;
        if (SUCCEEDED(r)) r = dispositivo->CreateTargetForHwnd(ventana_, TRUE, &destino);
        if (SUCCEEDED(r)) r = dispositivo->CreateVisual(&visual);
        if (SUCCEEDED(r)) r = destino->SetRoot(visual.Get());
        if (FAILED(r)) return r;
        dispositivo_ = dispositivo;
        destino_ = destino;
        visual_ = visual;
        return S_OK;
    }

    HRESULT al_crear_compuesto(HRESULT hr, ICoreWebView2CompositionController* c) {
        ComPtr<ICoreWebView2Controller> controlador;
        if (SUCCEEDED(hr) && c) hr = c->QueryInterface(IID_PPV_ARGS(&controlador));
        if (SUCCEEDED(hr) && controlador) hr = c->put_RootVisualTarget(visual_.Get());
        if (FAILED(hr) || !controlador) {
            if (controlador) controlador->Close();
            informar("[marco] no se pudo crear la vista de WebView2: " + texto_hr(FAILED(hr) ? hr : E_FAIL));
            return S_OK;
        }
        composicion_ = c;
        al_crear_controlador(S_OK, controlador.Get());
        if (!controlador_) {
            composicion_.Reset();
            return S_OK;
        }
        composicion_->add_CursorChanged(
            manejador<ICoreWebView2CursorChangedEventHandler, ICoreWebView2CompositionController*,
                      IUnknown*>(si_vive([this](ICoreWebView2CompositionController* c, IUnknown*) -> HRESULT {
                cambiar_cursor(c);
                return S_OK;
            })).Get(),
            &ficha_cursor_);
        // What the view drew reaches the screen with the device's commit.
        dispositivo_->Commit();
        return S_OK;
    }

    HRESULT al_crear_controlador(HRESULT hr, ICoreWebView2Controller* controlador) {
        if (FAILED(hr) || !controlador) {
            informar("[marco] no se pudo crear la vista de WebView2: " + texto_hr(FAILED(hr) ? hr : E_FAIL));
            return S_OK;
        }
        controlador_ = controlador;
        if (FAILED(controlador_->get_CoreWebView2(&vista_)) || !vista_) {
            informar("[marco] no se pudo crear la vista de WebView2: sin su página");
            vista_.Reset();
            controlador_->Close();
            controlador_.Reset();
            return S_OK;
        }
        configurar();
        controlador_->put_Bounds(area_);
        if (compuesta_) {
            // The window's scale, which the window follows, rather than the runtime's own guess.
            ComPtr<ICoreWebView2Controller3> controlador3;
            if (SUCCEEDED(controlador_.As(&controlador3))) controlador3->put_ShouldDetectMonitorScaleChanges(FALSE);
            poner_escala();
        }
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

    void poner_escala() {
        ComPtr<ICoreWebView2Controller3> controlador3;
        if (compuesta_ && controlador_ && SUCCEEDED(controlador_.As(&controlador3)))
            controlador3->put_RasterizationScale(escala_);
    }

    void cambiar_cursor(ICoreWebView2CompositionController* c) {
        HCURSOR cursor = nullptr;
        if (!c || FAILED(c->get_Cursor(&cursor)) || !cursor) return;
        cursor_ = cursor;
        // Under the mouse now: no WM_SETCURSOR comes until it moves.
        POINT p{};
        if (GetCursorPos(&p) && WindowFromPoint(p) == ventana_) SetCursor(cursor_);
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
            manejador<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                      ICoreWebView2WebMessageReceivedEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    return recibir_mensaje(args, receptor_,
                                           [vivo = std::weak_ptr<bool>(vivo_), this](const std::string& t) {
                                               if (!vivo.expired()) publicar(t);
                                           });
                }))
                .Get(),
            &fichas_[1]);
        vista_->add_NavigationStarting(
            manejador<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>(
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
            manejador<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationStartingEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                    decidir_navegacion(args, receptor_);
                    return S_OK;
                }))
                .Get(),
            &fichas_[3]);
        vista_->add_NewWindowRequested(
            manejador<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                      ICoreWebView2NewWindowRequestedEventArgs*>(
                si_vive([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    return decidir_ventana_nueva(args, receptor_);
                }))
                .Get(),
            &fichas_[4]);
        vista_->add_NavigationCompleted(
            manejador<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                      ICoreWebView2NavigationCompletedEventArgs*>(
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
        if (composicion_) {
            composicion_->remove_CursorChanged(ficha_cursor_);
            composicion_->put_RootVisualTarget(nullptr);
        }
        if (controlador_) controlador_->Close();
        if (composicion_ && dispositivo_) dispositivo_->Commit();
        vista_.Reset();
        controlador_.Reset();
        composicion_.Reset();
        entorno_actual_.Reset();
        siguiendo_ = false;
    }

    HWND ventana_;
    std::string direccion_;
    bool transparente_;
    const bool compuesta_;
    ReceptorVentana& receptor_;
    std::shared_ptr<Entorno> entorno_;
    std::shared_ptr<ProveedorRecursos> proveedor_;
    CrearComposicion crear_composicion_;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true);
    ComPtr<ICoreWebView2Environment> entorno_actual_;
    ComPtr<ICoreWebView2Controller> controlador_;
    ComPtr<ICoreWebView2CompositionController> composicion_;
    ComPtr<ICoreWebView2> vista_;
    ComPtr<IDCompositionDevice> dispositivo_;
    ComPtr<IDCompositionTarget> destino_;
    ComPtr<IDCompositionVisual> visual_;
    EventRegistrationToken fichas_[7] = {};
    EventRegistrationToken ficha_cursor_ = {};
    HCURSOR cursor_ = nullptr;
    RECT area_{};
    double escala_ = 1.0;
    bool visible_ = false;
    bool enfocar_al_crear_ = false;
    bool siguiendo_ = false;
    Entregas entregas_;
};

class FabricaWebview2 final : public FabricaVistas {
public:
    FabricaWebview2(std::shared_ptr<Entorno> entorno, CrearComposicion crear_composicion)
        : entorno_(std::move(entorno)), crear_composicion_(std::move(crear_composicion)) {}

    std::string origen() const override { return ORIGEN; }
    void servir_recursos(ProveedorRecursos proveedor) override { *proveedor_ = std::move(proveedor); }
    Resultado<std::unique_ptr<VistaWeb>> crear(HWND ventana, const OpcionesVentana& opciones,
                                               ReceptorVentana& receptor) override {
        if (!IsWindow(ventana)) return fallo("no hay ventana para la vista web");
        return std::unique_ptr<VistaWeb>(
            std::make_unique<VistaWebview2>(ventana, opciones, receptor, entorno_, proveedor_, crear_composicion_));
    }

private:
    std::shared_ptr<Entorno> entorno_;
    CrearComposicion crear_composicion_;
    std::shared_ptr<ProveedorRecursos> proveedor_ = std::make_shared<ProveedorRecursos>();
};

}  // namespace

std::unique_ptr<FabricaVistas> fabrica_con_entorno(CrearEntorno crear_entorno, CrearComposicion crear_composicion) {
    return std::make_unique<FabricaWebview2>(std::make_shared<Entorno>(std::move(crear_entorno)),
                                             std::move(crear_composicion));
}

}  // namespace webview2

std::optional<fs::path> carpeta_datos_webview2() {
    PWSTR ruta = nullptr;
    std::optional<fs::path> carpeta;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &ruta)) && ruta && *ruta)
        carpeta = fs::path(ruta) / L"app.telmora.escritorio";
    CoTaskMemFree(ruta);
    return carpeta;
}

namespace {

// A DirectComposition device with no rendering device of its own (the view draws its own content), from
// the system's dcomp.dll, found when first asked for.
HRESULT crear_dispositivo_composicion(IDCompositionDevice** dispositivo) {
    using Crear = HRESULT(WINAPI*)(IUnknown*, REFIID, void**);
    static const Crear crear = [] {
        HMODULE dcomp = LoadLibraryExW(L"dcomp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dcomp ? reinterpret_cast<Crear>(
                           reinterpret_cast<void*>(GetProcAddress(dcomp, "DCompositionCreateDevice2")))
                     : nullptr;
    }();
    if (!crear) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return crear(nullptr, __uuidof(IDCompositionDevice), reinterpret_cast<void**>(dispositivo));
}

}  // namespace

Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2(const fs::path& ruta_cargador) {
    auto cargador = cargar_webview2(ruta_cargador);
    if (!cargador) return cargador.fallo();
    auto version = version_runtime_webview2(*cargador);
    if (!version) return version.fallo();
    // WebView2 calls back on the thread that made it, which must be a single-threaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (com == RPC_E_CHANGED_MODE) return fallo("la vista web necesita un hilo de interfaz de COM de un solo hilo");
    // The runtime's own files (caches, hundreds of MB) stay on this machine, out of the roaming profile.
    const auto datos = carpeta_datos_webview2();
    if (!datos) return fallo("no se encuentra la carpeta de datos locales del usuario para WebView2");
    const CargadorWebview2 c = *cargador;
    return webview2::fabrica_con_entorno(
        [c, datos = *datos](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* al_crear) -> HRESULT {
            // Made when the first view starts, not by a run that never shows one.
            std::error_code ec;
            fs::create_directories(datos, ec);
            if (ec) {
                informar("[marco] no se pudo crear la carpeta de WebView2: " + a_utf8(datos.wstring()));
                return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
            }
            return c.crear_entorno(nullptr, datos.c_str(), nullptr, al_crear);
        },
        crear_dispositivo_composicion);
}

Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2() {
    return crear_fabrica_webview2(ruta_cargador_webview2());
}
