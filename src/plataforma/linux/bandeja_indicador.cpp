#include "plataforma/fabrica.hpp"
#include "plataforma/icono_bandeja.hpp"
#include "plataforma/linux/detalle/hilo_ui_gtk.hpp"
#if SIBRA_AJUSTES_DE_PRUEBA
#include "plataforma/inspeccion.hpp"
#endif

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace {

constexpr const char* PREFIJO = "bandeja";

// GTK menus read labels as mnemonics: a lone "_" would vanish, so it is doubled.
std::string etiqueta(const std::string& texto) {
    std::string salida;
    for (char c : texto) {
        if (c == '_') salida += '_';
        salida += c;
    }
    return salida;
}

#if SIBRA_AJUSTES_DE_PRUEBA
std::string sin_mnemonicos(const std::string& etiqueta) {
    std::string salida;
    for (std::size_t i = 0; i < etiqueta.size(); ++i) {
        if (etiqueta[i] == '_' && i + 1 < etiqueta.size() && etiqueta[i + 1] == '_') ++i;
        salida += etiqueta[i];
    }
    return salida;
}
#endif

// The icon is handed to the indicator as a file: a PNG in a private folder of this run.
Resultado<std::string> guardar_icono(const OpcionesBandeja& o, std::string& carpeta) {
    if (o.icono_lado <= 0 || o.icono_rgba.size() != std::size_t(o.icono_lado) * std::size_t(o.icono_lado) * 4)
        return fallo("la bandeja no tiene icono");
    gchar* dir = g_build_filename(g_get_user_runtime_dir(), "sibra-bandeja-XXXXXX", nullptr);
    if (!g_mkdtemp_full(dir, 0700)) {
        g_free(dir);
        return fallo("no se pudo preparar el icono de la bandeja");
    }
    carpeta = dir;
    g_free(dir);
    GdkPixbuf* imagen = gdk_pixbuf_new_from_data(o.icono_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, o.icono_lado,
                                                 o.icono_lado, o.icono_lado * 4, nullptr, nullptr);
    std::string ruta = carpeta + "/" + o.id + ".png";
    GError* error = nullptr;
    bool bien = gdk_pixbuf_save(imagen, ruta.c_str(), "png", &error, nullptr);
    g_object_unref(imagen);
    if (!bien) {
        std::string texto = error ? error->message : "error desconocido";
        g_clear_error(&error);
        return fallo("no se pudo guardar el icono de la bandeja: " + texto);
    }
    return ruta;
}

// Only test builds let tests read the menu back and choose from it.
#if SIBRA_AJUSTES_DE_PRUEBA
class IconoIndicador final : public IconoBandeja, public InspeccionBandeja {
#else
class IconoIndicador final : public IconoBandeja {
#endif
public:
    IconoIndicador(std::function<void(const std::string&)> al_elegir) : al_elegir_(std::move(al_elegir)) {
        modelo_ = g_menu_new();
        acciones_ = g_simple_action_group_new();
    }
    ~IconoIndicador() override {
        if (indicador_) {
            app_indicator_set_status(indicador_, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicador_);
        }
        if (menu_) gtk_widget_destroy(menu_);
        g_object_unref(acciones_);
        g_object_unref(modelo_);
        if (!ruta_icono_.empty()) {
            unlink(ruta_icono_.c_str());
            rmdir(carpeta_icono_.c_str());
        }
    }

    Hecho iniciar(const OpcionesBandeja& o, const std::vector<EntradaMenu>& menu) {
        auto ruta = guardar_icono(o, carpeta_icono_);
        if (!ruta) return ruta.fallo();
        ruta_icono_ = *ruta;
        if (auto h = rehacer(menu); !h) return h;
        menu_ = gtk_menu_new_from_model(G_MENU_MODEL(modelo_));
        g_object_ref_sink(menu_);
        gtk_widget_insert_action_group(menu_, PREFIJO, G_ACTION_GROUP(acciones_));
        // Finds a StatusNotifier host over D-Bus, else falls back by itself to an XEmbed icon. The icon goes
        // by its absolute path: with an icon theme path the library's fallback reads past the end of its
        // search-path list now and then (libayatana-appindicator 0.5.92) and the program crashes. A theme
        // path can come back once the library no longer overruns that list.
        indicador_ = app_indicator_new(o.id.c_str(), ruta_icono_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (!indicador_) return fallo("no se pudo crear el icono de la bandeja");
        app_indicator_set_title(indicador_, o.titulo.c_str());
        app_indicator_set_status(indicador_, APP_INDICATOR_STATUS_ACTIVE);
        app_indicator_set_menu(indicador_, GTK_MENU(menu_));
        return {};
    }

    Hecho poner_menu(const std::vector<EntradaMenu>& menu) override {
        // Inline on the UI thread, even before its loop runs: a menu click rebuilds the menu from there, and
        // waiting there for the loop would never end.
        if (en_hilo_ui()) return rehacer(menu);
        struct Espera {
            std::mutex m;
            std::condition_variable cv;
            bool hecho = false;
            Hecho resultado;
        } espera;
        publicar_en_ui([this, &menu, &espera] {
            Hecho r = rehacer(menu);
            std::lock_guard c(espera.m);
            espera.resultado = std::move(r);
            espera.hecho = true;
            espera.cv.notify_one();
        });
        std::unique_lock c(espera.m);
        espera.cv.wait(c, [&] { return espera.hecho; });
        return espera.resultado;
    }

#if SIBRA_AJUSTES_DE_PRUEBA
    std::vector<EntradaMenu> menu() const override {
        std::vector<EntradaMenu> salida;
        int secciones = g_menu_model_get_n_items(G_MENU_MODEL(modelo_));
        for (int s = 0; s < secciones; ++s) {
            if (s > 0) salida.push_back({EntradaMenu::Tipo::Separador, "", "", true, false});
            GMenuModel* seccion = g_menu_model_get_item_link(G_MENU_MODEL(modelo_), s, G_MENU_LINK_SECTION);
            if (!seccion) continue;
            for (int i = 0; i < g_menu_model_get_n_items(seccion); ++i) {
                gchar* texto = nullptr;
                gchar* accion = nullptr;
                g_menu_model_get_item_attribute(seccion, i, G_MENU_ATTRIBUTE_LABEL, "s", &texto);
                g_menu_model_get_item_attribute(seccion, i, G_MENU_ATTRIBUTE_ACTION, "s", &accion);
                EntradaMenu e;
                std::string nombre = accion ? accion : "";
                e.id = nombre.substr(nombre.find('.') + 1);
                e.texto = sin_mnemonicos(texto ? texto : "");
                g_free(texto);
                g_free(accion);
                GAction* a = g_action_map_lookup_action(G_ACTION_MAP(acciones_), e.id.c_str());
                e.activa = a && g_action_get_enabled(a);
                if (a && g_action_get_state_type(a)) {
                    e.tipo = EntradaMenu::Tipo::Casilla;
                    GVariant* estado = g_action_get_state(a);
                    e.marcada = g_variant_get_boolean(estado);
                    g_variant_unref(estado);
                }
                salida.push_back(std::move(e));
            }
            g_object_unref(seccion);
        }
        return salida;
    }

    bool elegir(const std::string& id) override {
        GAction* a = g_action_map_lookup_action(G_ACTION_MAP(acciones_), id.c_str());
        if (!a || !g_action_get_enabled(a)) return false;
        g_action_activate(a, nullptr);
        return true;
    }
#endif

private:
    static void al_activar(GSimpleAction* accion, GVariant*, gpointer datos) {
        auto* icono = static_cast<IconoIndicador*>(datos);
        // The handler may rebuild the menu, which drops this action: keep it alive until we are done.
        g_object_ref(accion);
        std::string id = g_action_get_name(G_ACTION(accion));
        if (icono->al_elegir_) icono->al_elegir_(id);
        g_object_unref(accion);
    }

    Hecho rehacer(const std::vector<EntradaMenu>& menu) {
        for (const auto& e : menu)
            if (e.tipo != EntradaMenu::Tipo::Separador && !g_action_name_is_valid(e.id.c_str()))
                return fallo("id de menú no válido: " + e.id);
        gchar** viejas = g_action_group_list_actions(G_ACTION_GROUP(acciones_));
        for (gchar** n = viejas; n && *n; ++n) g_action_map_remove_action(G_ACTION_MAP(acciones_), *n);
        g_strfreev(viejas);
        g_menu_remove_all(modelo_);
        GMenu* seccion = g_menu_new();
        auto cerrar_seccion = [&] {
            g_menu_append_section(modelo_, nullptr, G_MENU_MODEL(seccion));
            g_object_unref(seccion);
            seccion = g_menu_new();
        };
        for (const auto& e : menu) {
            if (e.tipo == EntradaMenu::Tipo::Separador) {
                cerrar_seccion();
                continue;
            }
            GSimpleAction* a = e.tipo == EntradaMenu::Tipo::Casilla
                                   ? g_simple_action_new_stateful(e.id.c_str(), nullptr,
                                                                  g_variant_new_boolean(e.marcada))
                                   : g_simple_action_new(e.id.c_str(), nullptr);
            g_simple_action_set_enabled(a, e.activa);
            // Only "activate" is handled: a stateful action then keeps its state until the next rebuild.
            g_signal_connect(a, "activate", G_CALLBACK(al_activar), this);
            g_action_map_add_action(G_ACTION_MAP(acciones_), G_ACTION(a));
            g_object_unref(a);
            std::string accion = std::string(PREFIJO) + "." + e.id;
            g_menu_append(seccion, etiqueta(e.texto).c_str(), accion.c_str());
        }
        g_menu_append_section(modelo_, nullptr, G_MENU_MODEL(seccion));
        g_object_unref(seccion);
        return {};
    }

    std::function<void(const std::string&)> al_elegir_;
    GMenu* modelo_ = nullptr;
    GSimpleActionGroup* acciones_ = nullptr;
    GtkWidget* menu_ = nullptr;
    AppIndicator* indicador_ = nullptr;
    std::string carpeta_icono_;
    std::string ruta_icono_;
};

}  // namespace

Resultado<std::unique_ptr<IconoBandeja>> crear_icono_bandeja(const OpcionesBandeja& opciones,
                                                             const std::vector<EntradaMenu>& menu,
                                                             std::function<void(const std::string&)> al_elegir) {
    auto icono = std::make_unique<IconoIndicador>(std::move(al_elegir));
    if (auto h = icono->iniciar(opciones, menu); !h) return h.fallo();
    return std::unique_ptr<IconoBandeja>(std::move(icono));
}
