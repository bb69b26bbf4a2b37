// Web windows over GTK 3 and WebKitGTK 4.1 on X11.
#include "plataforma/escritorio.hpp"

#include "plataforma/fabrica.hpp"
#if SIBRA_AJUSTES_DE_PRUEBA
#include "plataforma/inspeccion.hpp"
#endif
#include "plataforma/linux/detalle/bordes_gtk.hpp"
#include "plataforma/linux/detalle/hilo_ui_gtk.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr const char* ESQUEMA = "sibra";
constexpr const char* ORIGEN = "sibra://app";

// Views alive now, oldest first (UI thread only). A new view shares the web process of the oldest
// one: one page process for every window instead of one each.
std::vector<WebKitWebView*>& vistas_vivas() {
    static auto* v = new std::vector<WebKitWebView*>();
    return *v;
}

// The scheme is registered once per process on the default context; the provider can change
// when a test builds a second host.
std::mutex candado_proveedor;
ProveedorRecursos& proveedor_actual() {
    static auto* p = new ProveedorRecursos();
    return *p;
}

void al_pedir_recurso(WebKitURISchemeRequest* peticion, gpointer) {
    const std::string direccion = webkit_uri_scheme_request_get_uri(peticion);
    const char* ruta = webkit_uri_scheme_request_get_path(peticion);
    std::optional<RecursoServido> recurso;
    if (direccion.rfind(std::string(ORIGEN) + "/", 0) == 0) {
        ProveedorRecursos proveedor;
        {
            std::lock_guard<std::mutex> c(candado_proveedor);
            proveedor = proveedor_actual();
        }
        if (proveedor) recurso = proveedor(ruta && *ruta ? ruta : "/");
    }
    if (!recurso) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no existe: %s", direccion.c_str());
        webkit_uri_scheme_request_finish_error(peticion, error);
        g_error_free(error);
        return;
    }
    auto* bytes_texto = new std::string(std::move(recurso->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(
        bytes_texto->data(), bytes_texto->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes_texto);
    GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* respuesta = webkit_uri_scheme_response_new(flujo, g_bytes_get_size(bytes));
    webkit_uri_scheme_response_set_status(respuesta, 200, "OK");
    webkit_uri_scheme_response_set_content_type(respuesta, recurso->tipo.c_str());
    webkit_uri_scheme_request_finish_with_response(peticion, respuesta);
    g_object_unref(respuesta);
    g_object_unref(flujo);
    g_bytes_unref(bytes);
}

class RespuestaGtk final : public RespuestaPagina {
public:
    RespuestaGtk(WebKitScriptMessageReply* respuesta, JSCContext* contexto)
        : respuesta_(webkit_script_message_reply_ref(respuesta)), contexto_(JSC_CONTEXT(g_object_ref(contexto))) {}
    ~RespuestaGtk() override {
        if (!contestada_) resolver("null");
        webkit_script_message_reply_unref(respuesta_);
        g_object_unref(contexto_);
    }
    void resolver(const std::string& texto) override {
        if (contestada_) return;
        contestada_ = true;
        gchar* valido = g_utf8_make_valid(texto.c_str(), static_cast<gssize>(texto.size()));
        JSCValue* valor = jsc_value_new_string(contexto_, valido);
        g_free(valido);
        webkit_script_message_reply_return_value(respuesta_, valor);
        g_object_unref(valor);
    }
    void rechazar(const std::string& mensaje) override {
        if (contestada_) return;
        contestada_ = true;
        gchar* valido = g_utf8_make_valid(mensaje.c_str(), static_cast<gssize>(mensaje.size()));
        webkit_script_message_reply_return_error_message(respuesta_, valido);
        g_free(valido);
    }

private:
    WebKitScriptMessageReply* respuesta_;
    JSCContext* contexto_;
    bool contestada_ = false;
};

// Only test builds let tests read the native window id.
#if SIBRA_AJUSTES_DE_PRUEBA
class VentanaGtk final : public VentanaNativa, public InspeccionVentana {
#else
class VentanaGtk final : public VentanaNativa {
#endif
public:
    VentanaGtk(const OpcionesVentana& o, ReceptorVentana& receptor) : receptor_(receptor), direccion_(o.direccion) {
        ventana_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(ventana_);
        GtkWindow* w = GTK_WINDOW(ventana_);
        gtk_window_set_title(w, o.titulo.c_str());
        gtk_window_set_role(w, o.etiqueta.c_str());
        // The page is the whole window: no frame of the system's nor a client-side title bar, which the
        // theme draws as a bar above the page.
        if (!o.decorada) gtk_window_set_decorated(w, FALSE);
        if (o.transparente) {
            gtk_widget_set_app_paintable(ventana_, TRUE);
            // The RGBA visual must be set before the window is realized.
            if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(ventana_)))
                gtk_widget_set_visual(ventana_, rgba);
        }
        if (o.siempre_encima) gtk_window_set_keep_above(w, TRUE);
        if (!o.en_barra_tareas) {
            gtk_window_set_skip_taskbar_hint(w, TRUE);
            gtk_window_set_skip_pager_hint(w, TRUE);
        }
        if (!o.enfocable) {
            // These keep the focus where it is, with or without a window manager.
            gtk_window_set_accept_focus(w, FALSE);
            gtk_window_set_focus_on_map(w, FALSE);
            gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
        }
        gtk_window_set_resizable(w, o.redimensionable);
        gtk_window_set_default_size(w, o.ancho, o.alto);
        if (o.ancho_minimo > 0 || o.alto_minimo > 0) {
            GdkGeometry g{};
            g.min_width = o.ancho_minimo;
            g.min_height = o.alto_minimo;
            gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
        }
        if (!o.icono_rgba.empty() && o.icono_lado > 0 &&
            o.icono_rgba.size() == static_cast<std::size_t>(o.icono_lado) * o.icono_lado * 4) {
            GdkPixbuf* prestado = gdk_pixbuf_new_from_data(o.icono_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                           o.icono_lado, o.icono_lado, o.icono_lado * 4, nullptr,
                                                           nullptr);
            GdkPixbuf* icono = gdk_pixbuf_copy(prestado);
            gtk_window_set_icon(w, icono);
            g_object_unref(icono);
            g_object_unref(prestado);
        }

        WebKitUserContentManager* contenido = webkit_user_content_manager_new();
        // Connected before registering; one manager per view tells which window sent a message.
        g_signal_connect(contenido, "script-message-with-reply-received::sibra", G_CALLBACK(al_mensaje_cb), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "sibra", nullptr);
        // The pages' transport, in place before their scripts run: the message handler, whose call
        // returns the promise of the reply.
        WebKitUserScript* transporte = webkit_user_script_new(
            "window.__sibra = Object.assign(window.__sibra ?? {}, {"
            " enviar: (texto) => window.webkit.messageHandlers.sibra.postMessage(texto) });",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(contenido, transporte);
        webkit_user_script_unref(transporte);
        if (vistas_vivas().empty())
            vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", contenido, nullptr));
        else
            vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", contenido,
                                                  "related-view", vistas_vivas().front(), nullptr));
        vistas_vivas().push_back(vista_);
        g_object_unref(contenido);
        WebKitSettings* ajustes = webkit_web_view_get_settings(vista_);
        // Pages this small need no GPU; it saves about 35 MB per view. A transparent view is the
        // exception: without acceleration WebKit (WebKitGTK 2.50) paints each frame over the last one, so a
        // pill that shrinks or a shadow that fades leaves its old pixels on screen. Transparent views can
        // go without the GPU too once WebKitGTK clears them between frames.
        webkit_settings_set_hardware_acceleration_policy(ajustes, o.transparente
                                                                      ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // window.open always reaches decide-policy, where the host decides (never a new view).
        webkit_settings_set_javascript_can_open_windows_automatically(ajustes, TRUE);
#if SIBRA_AJUSTES_DE_PRUEBA
        if (g_getenv("SIBRA_CONSOLA_PAGINAS"))
            webkit_settings_set_enable_write_console_messages_to_stdout(ajustes, TRUE);
#endif
        if (o.transparente) {
            poner_fondo();
            // A compositor may start or stop while we run.
            g_signal_connect(gtk_widget_get_screen(ventana_), "composited-changed",
                             G_CALLBACK(al_cambiar_composicion_cb), this);
        }
        if (!o.redimensionable) gtk_widget_set_size_request(GTK_WIDGET(vista_), o.ancho, o.alto);
        g_signal_connect(vista_, "load-changed", G_CALLBACK(al_cambiar_carga_cb), this);
        g_signal_connect(vista_, "decide-policy", G_CALLBACK(al_decidir_cb), this);
        g_signal_connect(vista_, "web-process-terminated", G_CALLBACK(al_terminar_proceso_cb), this);
        g_signal_connect(vista_, "button-press-event", G_CALLBACK(al_pulsar_cb), this);
        g_signal_connect(vista_, "create", G_CALLBACK(al_crear_cb), this);
        g_signal_connect(ventana_, "delete-event", G_CALLBACK(al_borrar_cb), this);
        gtk_container_add(GTK_CONTAINER(ventana_), GTK_WIDGET(vista_));
        gtk_widget_show(GTK_WIDGET(vista_));
        // Realized now so that the monitor holding it is known before it is first shown.
        gtk_widget_realize(ventana_);
        if (!o.decorada && o.redimensionable) bordes_ = std::make_unique<BordesRedimension>(ventana_);
        webkit_web_view_load_uri(vista_, o.direccion.c_str());
        if (o.visible) mostrar();
    }

    ~VentanaGtk() override {
        std::erase(vistas_vivas(), vista_);
        g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(ventana_), this);
        g_signal_handlers_disconnect_by_data(vista_, this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(vista_), this);
        g_signal_handlers_disconnect_by_data(ventana_, this);
        if (ultima_pulsacion_) gdk_event_free(ultima_pulsacion_);
        bordes_.reset();
        gtk_widget_destroy(ventana_);
        g_object_unref(ventana_);
    }

    void mostrar() override { gtk_widget_show(ventana_); }
    void presentar() override {
        gtk_widget_show(ventana_);
        GdkWindow* gw = gtk_widget_get_window(ventana_);
        // A plain present is ignored by focus-stealing prevention; the server time is honoured.
        guint32 tiempo = gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_get_server_time(gw) : GDK_CURRENT_TIME;
        gtk_window_present_with_time(GTK_WINDOW(ventana_), tiempo);
    }
    void ocultar() override { gtk_widget_hide(ventana_); }
    bool visible() const override { return gtk_widget_get_visible(ventana_); }
    void minimizar() override { gtk_window_iconify(GTK_WINDOW(ventana_)); }
    void alternar_maximizado() override {
        if (gtk_window_is_maximized(GTK_WINDOW(ventana_))) gtk_window_unmaximize(GTK_WINDOW(ventana_));
        else gtk_window_maximize(GTK_WINDOW(ventana_));
    }
    void iniciar_arrastre() override {
        if (!ultima_pulsacion_) return;
        const GdkEventButton& b = ultima_pulsacion_->button;
        gtk_window_begin_move_drag(GTK_WINDOW(ventana_), static_cast<gint>(b.button), static_cast<gint>(b.x_root),
                                   static_cast<gint>(b.y_root), b.time);
    }
    void poner_encima() override {
        gtk_window_set_keep_above(GTK_WINDOW(ventana_), TRUE);
        GdkWindow* gw = gtk_widget_get_window(ventana_);
        if (gw && gtk_widget_get_mapped(ventana_)) gdk_window_raise(gw);
    }
    void poner_en_barra_tareas(bool si) override { gtk_window_set_skip_taskbar_hint(GTK_WINDOW(ventana_), !si); }
    std::optional<Monitor> monitor() const override {
        GdkWindow* gw = gtk_widget_get_window(ventana_);
        if (!gw) return std::nullopt;
        GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(ventana_), gw);
        if (!m) return std::nullopt;
        GdkRectangle r;
        gdk_monitor_get_geometry(m, &r);
        int escala = gdk_monitor_get_scale_factor(m);
        if (escala < 1) escala = 1;
        return Monitor{r.x * escala, r.y * escala, r.width * escala, r.height * escala, static_cast<double>(escala)};
    }
    Hecho mover(int x, int y) override {
        // GTK 3 places in logical pixels, with an integer scale.
        int escala = gtk_widget_get_scale_factor(ventana_);
        if (escala < 1) escala = 1;
        gtk_window_move(GTK_WINDOW(ventana_), static_cast<gint>(std::lround(static_cast<double>(x) / escala)),
                        static_cast<gint>(std::lround(static_cast<double>(y) / escala)));
        return {};
    }
    std::optional<Geometria> geometria() const override {
        GdkWindow* gw = gtk_widget_get_window(ventana_);
        if (!gw || !gtk_widget_get_mapped(ventana_)) return std::nullopt;
        int escala = gdk_window_get_scale_factor(gw);
        Geometria g;
        gdk_window_get_origin(gw, &g.x, &g.y);
        g.ancho = gdk_window_get_width(gw);
        g.alto = gdk_window_get_height(gw);
        g.x *= escala;
        g.y *= escala;
        g.ancho *= escala;
        g.alto *= escala;
        return g;
    }
#if SIBRA_AJUSTES_DE_PRUEBA
    std::uint64_t identificador() const override {
        GdkWindow* gw = gtk_widget_get_window(ventana_);
        return gw && GDK_IS_X11_WINDOW(gw) ? static_cast<std::uint64_t>(GDK_WINDOW_XID(gw)) : 0;
    }
#endif
    void entregar(const std::string& mensaje, std::function<void(bool)> hecho) override {
        gchar* valido = g_utf8_make_valid(mensaje.c_str(), static_cast<gssize>(mensaje.size()));
        GVariantDict dict;
        g_variant_dict_init(&dict, nullptr);
        g_variant_dict_insert(&dict, "m", "s", valido);
        g_free(valido);
        GVariant* argumentos = g_variant_ref_sink(g_variant_dict_end(&dict));
        // The text travels as a value: nothing from outside is ever pasted into script source.
        // False while the page's script has not defined its receiver yet: the caller tries again.
        webkit_web_view_call_async_javascript_function(
            vista_,
            "if (typeof window.__sibra?.recibir !== 'function') return false; window.__sibra.recibir(m); return true;",
            -1, argumentos, nullptr, nullptr, nullptr, al_entregado_cb,
            new std::function<void(bool)>(std::move(hecho)));
        g_variant_unref(argumentos);
    }
    std::string direccion() const override {
        const char* uri = webkit_web_view_get_uri(vista_);
        return uri ? uri : "";
    }

private:
    // Without a compositor the transparent pixels come out black: the pop-up's own dark colour
    // then fills the window instead.
    void poner_fondo() {
        bool compuesta = gdk_screen_is_composited(gtk_widget_get_screen(ventana_));
        GdkRGBA fondo = compuesta ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{0.086, 0.094, 0.114, 1};
        webkit_web_view_set_background_color(vista_, &fondo);
    }
    static void al_cambiar_composicion_cb(GdkScreen*, gpointer datos) {
        static_cast<VentanaGtk*>(datos)->poner_fondo();
    }
    static void al_entregado_cb(GObject* vista, GAsyncResult* resultado, gpointer datos) {
        std::unique_ptr<std::function<void(bool)>> hecho(static_cast<std::function<void(bool)>*>(datos));
        GError* error = nullptr;
        JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(vista), resultado,
                                                                                &error);
        // An exception thrown by the page's own listener still counts as delivered.
        bool entregado = !valor || !jsc_value_is_boolean(valor) || jsc_value_to_boolean(valor);
        if (error) {
#if SIBRA_AJUSTES_DE_PRUEBA
            if (g_getenv("SIBRA_CONSOLA_PAGINAS")) g_printerr("evento con error: %s\n", error->message);
#endif
            g_error_free(error);
        }
        if (valor) g_object_unref(valor);
        if (*hecho) (*hecho)(entregado);
    }
    static gboolean al_mensaje_cb(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                                  gpointer datos) {
        auto* yo = static_cast<VentanaGtk*>(datos);
        std::string texto;
        if (jsc_value_is_string(valor)) {
            gchar* t = jsc_value_to_string(valor);
            texto = t ? t : "";
            g_free(t);
        }
        yo->receptor_.al_mensaje(yo->direccion(), texto,
                                 std::make_unique<RespuestaGtk>(respuesta, jsc_value_get_context(valor)));
        return TRUE;
    }
    static void al_cambiar_carga_cb(WebKitWebView*, WebKitLoadEvent evento, gpointer datos) {
        auto* yo = static_cast<VentanaGtk*>(datos);
        if (evento == WEBKIT_LOAD_STARTED) yo->receptor_.al_cargar(CargaPagina::Empezada);
        if (evento == WEBKIT_LOAD_FINISHED) yo->receptor_.al_cargar(CargaPagina::Terminada);
    }
    static gboolean al_decidir_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                                  gpointer datos) {
        if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* yo = static_cast<VentanaGtk*>(datos);
        auto* accion = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
        bool nueva = tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        if (!nueva && yo->receptor_.al_navegar(uri ? uri : "", false)) return FALSE;
        if (nueva) yo->receptor_.al_navegar(uri ? uri : "", true);  // never a new view
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // window.open that got past decide-policy: its address goes the same way, and no view is made.
    static GtkWidget* al_crear_cb(WebKitWebView*, WebKitNavigationAction* accion, gpointer datos) {
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
        static_cast<VentanaGtk*>(datos)->receptor_.al_navegar(uri ? uri : "", true);
        return nullptr;
    }
    static void al_terminar_proceso_cb(WebKitWebView* vista, WebKitWebProcessTerminationReason, gpointer datos) {
        // The page is gone but the window is not: load it again.
        auto* yo = static_cast<VentanaGtk*>(datos);
        webkit_web_view_load_uri(vista, yo->direccion_.c_str());
    }
    static gboolean al_pulsar_cb(GtkWidget*, GdkEventButton* evento, gpointer datos) {
        // A move-drag needs the button, root position and time of a real press.
        auto* yo = static_cast<VentanaGtk*>(datos);
        if (yo->ultima_pulsacion_) gdk_event_free(yo->ultima_pulsacion_);
        yo->ultima_pulsacion_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(evento));
        return FALSE;
    }
    static gboolean al_borrar_cb(GtkWidget*, GdkEvent*, gpointer datos) {
        static_cast<VentanaGtk*>(datos)->receptor_.al_pedir_cierre();
        return TRUE;  // never destroyed by the window manager
    }

    ReceptorVentana& receptor_;
    std::string direccion_;
    GtkWidget* ventana_ = nullptr;
    WebKitWebView* vista_ = nullptr;
    GdkEvent* ultima_pulsacion_ = nullptr;
    std::unique_ptr<BordesRedimension> bordes_;
};

class AnfitrionGtk final : public AnfitrionWeb {
public:
    std::string origen() const override { return ORIGEN; }

    void servir_recursos(ProveedorRecursos proveedor) override {
        {
            std::lock_guard<std::mutex> c(candado_proveedor);
            proveedor_actual() = std::move(proveedor);
        }
        static bool registrado = false;
        if (registrado) return;
        registrado = true;
        WebKitWebContext* contexto = webkit_web_context_get_default();
        webkit_web_context_register_uri_scheme(contexto, ESQUEMA, al_pedir_recurso, nullptr, nullptr);
        WebKitSecurityManager* seguridad = webkit_web_context_get_security_manager(contexto);
        // Secure: module scripts, crypto and the clipboard work; CORS-enabled: module scripts load.
        webkit_security_manager_register_uri_scheme_as_secure(seguridad, ESQUEMA);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(seguridad, ESQUEMA);
    }

    Resultado<std::unique_ptr<VentanaNativa>> crear_ventana(const OpcionesVentana& opciones,
                                                            ReceptorVentana& receptor) override {
        return std::unique_ptr<VentanaNativa>(std::make_unique<VentanaGtk>(opciones, receptor));
    }

    void publicar(std::function<void()> tarea) override { publicar_en_ui(std::move(tarea)); }

    void publicar_tras(int ms, std::function<void()> tarea) override { publicar_en_ui_tras(ms, std::move(tarea)); }

    bool en_hilo_ui() const override { return ::en_hilo_ui(); }

    void correr() override { gtk_main(); }
    void salir() override {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer) -> gboolean {
                if (gtk_main_level() > 0) gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
    }
};

}  // namespace

Resultado<std::unique_ptr<AnfitrionWeb>> crear_anfitrion_web() {
    static bool iniciado = false;
    if (!iniciado) {
        if (!gtk_init_check(nullptr, nullptr)) return fallo("no se pudo abrir la pantalla");
        iniciado = true;
        marcar_hilo_ui();
        // The pages never navigate away, so no back-forward cache fills; the memory cache is kept: a page's
        // module preload is used only through it (without it the module is fetched again and WebKit warns
        // that the preload went unused), and the four pages share their scripts and fonts in it.
        webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    }
    return std::unique_ptr<AnfitrionWeb>(std::make_unique<AnfitrionGtk>());
}
