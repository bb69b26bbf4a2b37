// Program icons: ELF files carry no icon, so the icon is the one of the desktop entry whose
// command is the same file, else the icon of the file's type, looked up in the icon theme.
#include "comun/informe.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/linux/detalle/hilo_ui_gtk.hpp"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int LADO_ICONO = 32;

std::string ruta_real(const char* ruta) {
    char buffer[PATH_MAX];
    return ruta && realpath(ruta, buffer) ? buffer : "";
}

GIcon* icono_de_entrada(const std::string& real) {
    GIcon* icono = nullptr;
    GList* todas = g_app_info_get_all();
    for (GList* l = todas; l && !icono; l = l->next) {
        const char* ejecutable = g_app_info_get_executable(G_APP_INFO(l->data));
        if (!ejecutable) continue;
        gchar* completo = g_find_program_in_path(ejecutable);
        if (completo && ruta_real(completo) == real) {
            if (GIcon* i = g_app_info_get_icon(G_APP_INFO(l->data))) icono = G_ICON(g_object_ref(i));
        }
        g_free(completo);
    }
    g_list_free_full(todas, g_object_unref);
    return icono;
}

GIcon* icono_de_tipo(const std::string& ruta) {
    GFile* archivo = g_file_new_for_path(ruta.c_str());
    GIcon* icono = nullptr;
    if (GFileInfo* info = g_file_query_info(archivo, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr,
                                            nullptr)) {
        if (GIcon* i = g_file_info_get_icon(info)) icono = G_ICON(g_object_ref(i));
        g_object_unref(info);
    }
    g_object_unref(archivo);
    return icono;
}

// UI thread: the icon theme belongs to the toolkit.
std::optional<std::string> buscar(const std::string& ruta) {
    if (!gdk_display_get_default()) return std::nullopt;
    std::string real = ruta_real(ruta.c_str());
    if (real.empty()) return std::nullopt;
    GIcon* icono = icono_de_entrada(real);
    if (!icono) icono = icono_de_tipo(real);
    if (!icono) return std::nullopt;
    GtkIconInfo* info = gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), icono, LADO_ICONO,
                                                       GTK_ICON_LOOKUP_FORCE_SIZE);
    g_object_unref(icono);
    if (!info) return std::nullopt;
    GdkPixbuf* imagen = gtk_icon_info_load_icon(info, nullptr);
    g_object_unref(info);
    if (!imagen) return std::nullopt;
    if (!gdk_pixbuf_get_has_alpha(imagen)) {
        GdkPixbuf* con_alfa = gdk_pixbuf_add_alpha(imagen, FALSE, 0, 0, 0);
        g_object_unref(imagen);
        imagen = con_alfa;
        if (!imagen) return std::nullopt;
    }
    gchar* bytes = nullptr;
    gsize tamano = 0;
    std::optional<std::string> png;
    if (gdk_pixbuf_save_to_buffer(imagen, &bytes, &tamano, "png", nullptr, nullptr)) png = std::string(bytes, tamano);
    g_free(bytes);
    g_object_unref(imagen);
    return png;
}

std::optional<std::string> buscar_sin_lanzar(const std::string& ruta) {
    try {
        return buscar(ruta);
    } catch (...) {
        informar_excepcion("[iconos] la búsqueda del icono de un programa");
        return std::nullopt;
    }
}

class IconosGtk final : public IconosPrograma {
public:
    std::optional<std::string> png_de_programa(const std::string& ruta) override {
        if (en_hilo_ui()) return buscar_sin_lanzar(ruta);
        struct Encargo {
            std::optional<std::string> png;
            bool hecho = false;
            std::mutex candado;
            std::condition_variable listo;
        };
        // Shared with the queued task, which may still run after a time-out here.
        auto encargo = std::make_shared<Encargo>();
        publicar_en_ui([encargo, ruta] {
            auto png = buscar_sin_lanzar(ruta);
            std::lock_guard<std::mutex> c(encargo->candado);
            encargo->png = std::move(png);
            encargo->hecho = true;
            encargo->listo.notify_all();
        });
        std::unique_lock<std::mutex> c(encargo->candado);
        encargo->listo.wait_for(c, std::chrono::seconds(5), [&] { return encargo->hecho; });
        return encargo->hecho ? encargo->png : std::nullopt;
    }
};

}  // namespace

std::unique_ptr<IconosPrograma> crear_iconos_programa() { return std::make_unique<IconosGtk>(); }
