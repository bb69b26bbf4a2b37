#include "plataforma/linux/detalle/bordes_gtk.hpp"

namespace {

struct Tira {
    GdkWindowEdge borde;
    const char* cursor;
};

constexpr Tira TIRAS[] = {
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize"}, {GDK_WINDOW_EDGE_NORTH, "n-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize"}, {GDK_WINDOW_EDGE_WEST, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, "e-resize"},        {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize"},       {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize"},
};

}  // namespace

BordesRedimension::BordesRedimension(GtkWidget* ventana) : ventana_(ventana) {
    g_signal_connect(ventana_, "realize", G_CALLBACK(al_realizar_cb), this);
    // After the default handlers: the web view's own window exists by then and the strips go above it.
    g_signal_connect_after(ventana_, "size-allocate", G_CALLBACK(al_asignar_cb), this);
    g_signal_connect_after(ventana_, "map", G_CALLBACK(al_realizar_cb), this);
    g_signal_connect(ventana_, "window-state-event", G_CALLBACK(al_cambiar_estado_cb), this);
    g_signal_connect(ventana_, "button-press-event", G_CALLBACK(al_pulsar_cb), this);
    if (gtk_widget_get_realized(ventana_)) crear();
}

BordesRedimension::~BordesRedimension() {
    g_signal_handlers_disconnect_by_data(ventana_, this);
    for (GdkWindow* t : tiras_) {
        if (!t) continue;
        gtk_widget_unregister_window(ventana_, t);
        gdk_window_destroy(t);
    }
}

void BordesRedimension::crear() {
    if (tiras_[0]) return colocar();
    GdkWindow* padre = gtk_widget_get_window(ventana_);
    GdkDisplay* pantalla = gtk_widget_get_display(ventana_);
    for (std::size_t i = 0; i < tiras_.size(); ++i) {
        GdkWindowAttr a{};
        a.window_type = GDK_WINDOW_CHILD;
        a.wclass = GDK_INPUT_ONLY;
        a.width = 1;
        a.height = 1;
        a.event_mask = GDK_BUTTON_PRESS_MASK;
        a.cursor = gdk_cursor_new_from_name(pantalla, TIRAS[i].cursor);
        tiras_[i] = gdk_window_new(padre, &a, a.cursor ? GDK_WA_CURSOR : 0);
        if (a.cursor) g_object_unref(a.cursor);
        // Its events reach the window's own "button-press-event".
        gtk_widget_register_window(ventana_, tiras_[i]);
    }
    colocar();
}

void BordesRedimension::colocar() {
    if (!tiras_[0]) return;
    const int an = gtk_widget_get_allocated_width(ventana_);
    const int al = gtk_widget_get_allocated_height(ventana_);
    const int g = GROSOR, e = ESQUINA;
    // clang-format off
    const GdkRectangle r[] = {
        {0, 0, e, e},      {e, 0, an - 2 * e, g},      {an - e, 0, e, e},      {0, e, g, al - 2 * e},
        {an - g, e, g, al - 2 * e}, {0, al - e, e, e}, {e, al - g, an - 2 * e, g}, {an - e, al - e, e, e},
    };
    // clang-format on
    for (std::size_t i = 0; i < tiras_.size(); ++i) {
        if (ocultas_ || r[i].width <= 0 || r[i].height <= 0) {
            gdk_window_hide(tiras_[i]);
            continue;
        }
        gdk_window_move_resize(tiras_[i], r[i].x, r[i].y, r[i].width, r[i].height);
        gdk_window_show(tiras_[i]);  // also raises it above its siblings
    }
}

void BordesRedimension::al_realizar_cb(GtkWidget*, gpointer datos) { static_cast<BordesRedimension*>(datos)->crear(); }

void BordesRedimension::al_asignar_cb(GtkWidget*, GdkRectangle*, gpointer datos) {
    static_cast<BordesRedimension*>(datos)->colocar();
}

gboolean BordesRedimension::al_cambiar_estado_cb(GtkWidget*, GdkEventWindowState* evento, gpointer datos) {
    auto* yo = static_cast<BordesRedimension*>(datos);
    constexpr auto SIN_BORDES = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
    yo->ocultas_ = (evento->new_window_state & SIN_BORDES) != 0;
    yo->colocar();
    return FALSE;
}

gboolean BordesRedimension::al_pulsar_cb(GtkWidget*, GdkEventButton* evento, gpointer datos) {
    auto* yo = static_cast<BordesRedimension*>(datos);
    if (evento->type != GDK_BUTTON_PRESS || evento->button != GDK_BUTTON_PRIMARY) return FALSE;
    for (std::size_t i = 0; i < yo->tiras_.size(); ++i) {
        if (evento->window != yo->tiras_[i]) continue;
        gtk_window_begin_resize_drag(GTK_WINDOW(yo->ventana_), TIRAS[i].borde, static_cast<gint>(evento->button),
                                     static_cast<gint>(evento->x_root), static_cast<gint>(evento->y_root),
                                     evento->time);
        return TRUE;
    }
    return FALSE;
}
