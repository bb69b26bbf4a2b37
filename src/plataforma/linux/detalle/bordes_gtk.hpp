#pragma once

#include <gtk/gtk.h>

#include <array>

// The resize edges of a window without the system frame. An undecorated GTK window has none, and a
// client-side title bar draws a bar of its own above the page; instead, eight input-only strips along
// the edges and corners sit above the web view and hand a press to the window manager as a resize.
// UI thread only. The window must outlive this object.
class BordesRedimension {
public:
    explicit BordesRedimension(GtkWidget* ventana);
    ~BordesRedimension();
    BordesRedimension(const BordesRedimension&) = delete;
    BordesRedimension& operator=(const BordesRedimension&) = delete;

private:
    static constexpr int GROSOR = 5;    // logical pixels of each edge strip
    static constexpr int ESQUINA = 12;  // side of each corner square

    void crear();
    void colocar();
    static void al_realizar_cb(GtkWidget*, gpointer datos);
    static void al_asignar_cb(GtkWidget*, GdkRectangle*, gpointer datos);
    static gboolean al_cambiar_estado_cb(GtkWidget*, GdkEventWindowState* evento, gpointer datos);
    static gboolean al_pulsar_cb(GtkWidget*, GdkEventButton* evento, gpointer datos);

    GtkWidget* ventana_;
    std::array<GdkWindow*, 8> tiras_{};
    bool ocultas_ = false;  // maximised or full screen: there is nothing to resize
};
