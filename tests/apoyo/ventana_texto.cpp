// A GTK 3 window with text fields of every kind, the target program of the insertion and end-to-end
// tests.
//
//   ventana_texto [--campo=NOMBRE] [--inicial=TEXTO] [--titulo=TITULO] [--salida=CARPETA]
//
// Fields (NOMBRE): entrada (a one-line entry), vista (a multi-line text view), solo-lectura (a
// read-only entry), contrasena (a password entry), sin-pegado (an entry that drops every paste), and
// boton (a button: no text field at all).
// --campo      the field that has the focus at start (entrada by default).
// --inicial    the initial text of that field.
// --titulo     the window title ("Ventana de texto" by default).
// --salida     a folder where each field's whole text is written to NOMBRE.txt after every change
//              (written to a temporary file, then renamed), so tests can read it back without AT-SPI.
//
// stdout: "LISTO pid=N" once the window is shown and the field has the focus; "HECHO ORDEN" after
// each order; "CAMBIO NOMBRE" after each change of a field.
// stdin, one order a line:
//   enfocar NOMBRE         focus that field
//   seleccionar            select all of the focused field's text (X11 PRIMARY)
//   deseleccionar          clear the selection (and PRIMARY)
//   texto NOMBRE TEXTO     replace the field's text (TEXTO to the end of the line)
//   colgar MS              block the main loop for MS milliseconds (a program that does not answer)
//   salir                  quit
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, GtkWidget*> campos;
std::string carpeta_salida;
std::string foco_inicial = "entrada";
bool listo = false;

std::string texto_de(GtkWidget* w) {
    if (GTK_IS_BUTTON(w)) return gtk_button_get_label(GTK_BUTTON(w));
    if (GTK_IS_ENTRY(w)) return gtk_entry_get_text(GTK_ENTRY(w));
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    gchar* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
    std::string r = t;
    g_free(t);
    return r;
}

void poner_texto(GtkWidget* w, const std::string& t) {
    if (GTK_IS_BUTTON(w)) gtk_button_set_label(GTK_BUTTON(w), t.c_str());
    else if (GTK_IS_ENTRY(w)) gtk_entry_set_text(GTK_ENTRY(w), t.c_str());
    else gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), t.c_str(), -1);
}

void exportar(const std::string& nombre) {
    if (!carpeta_salida.empty()) {
        std::string ruta = carpeta_salida + "/" + nombre + ".txt";
        std::string tmp = ruta + ".tmp";
        std::string t = texto_de(campos[nombre]);
        if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
            std::fwrite(t.data(), 1, t.size(), f);
            std::fclose(f);
            std::rename(tmp.c_str(), ruta.c_str());
        }
    }
    std::printf("CAMBIO %s\n", nombre.c_str());
    std::fflush(stdout);
}

void al_cambiar(gpointer nombre) { exportar(static_cast<const char*>(nombre)); }

void seleccionar(bool todo) {
    for (auto& [nombre, w] : campos) {
        if (!gtk_widget_has_focus(w)) continue;
        if (GTK_IS_BUTTON(w)) continue;
        if (GTK_IS_ENTRY(w)) {
            gtk_editable_select_region(GTK_EDITABLE(w), 0, todo ? -1 : 0);
        } else {
            GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
            GtkTextIter s, e;
            gtk_text_buffer_get_bounds(b, &s, &e);
            if (todo) gtk_text_buffer_select_range(b, &s, &e);
            else gtk_text_buffer_select_range(b, &s, &s);
        }
    }
}

void orden(const std::string& linea) {
    std::string o = linea.substr(0, linea.find(' '));
    std::string resto = linea.size() > o.size() ? linea.substr(o.size() + 1) : "";
    if (o == "enfocar" && campos.count(resto)) {
        gtk_widget_grab_focus(campos[resto]);
    } else if (o == "seleccionar") {
        seleccionar(true);
    } else if (o == "deseleccionar") {
        seleccionar(false);
        gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_PRIMARY));
    } else if (o == "texto") {
        std::string nombre = resto.substr(0, resto.find(' '));
        std::string t = resto.size() > nombre.size() ? resto.substr(nombre.size() + 1) : "";
        if (campos.count(nombre)) poner_texto(campos[nombre], t);
    } else if (o == "colgar") {
        std::printf("HECHO %s\n", o.c_str());
        std::fflush(stdout);
        g_usleep(static_cast<gulong>(std::atol(resto.c_str())) * 1000);
        return;
    } else if (o == "salir") {
        gtk_main_quit();
    }
    std::printf("HECHO %s\n", o.c_str());
    std::fflush(stdout);
}

gboolean leer_orden(GIOChannel* canal, GIOCondition condicion, gpointer) {
    if (condicion & (G_IO_HUP | G_IO_ERR)) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    gchar* linea = nullptr;
    gsize largo = 0;
    GIOStatus s = g_io_channel_read_line(canal, &linea, &largo, nullptr, nullptr);
    if (s == G_IO_STATUS_EOF) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (linea) {
        std::string l(linea, largo);
        g_free(linea);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        orden(l);
    }
    return G_SOURCE_CONTINUE;
}

gboolean al_enfocar(GtkWidget* w, GdkEvent*, gpointer) {
    if (!listo && w == campos[foco_inicial]) {
        listo = true;
        std::printf("LISTO pid=%d\n", static_cast<int>(getpid()));
        std::fflush(stdout);
    }
    return FALSE;
}

GtkWidget* con_etiqueta(GtkWidget* caja, const char* etiqueta, GtkWidget* w, bool expandir) {
    gtk_box_pack_start(GTK_BOX(caja), gtk_label_new(etiqueta), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(caja), w, expandir, expandir, 0);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // Focusing an entry would select all of it, and a paste would replace the text instead of adding.
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, nullptr);
    std::string inicial, titulo = "Ventana de texto";
    bool hay_inicial = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto valor = [&](const char* p) { return a.substr(std::strlen(p)); };
        if (a.rfind("--campo=", 0) == 0) foco_inicial = valor("--campo=");
        else if (a.rfind("--inicial=", 0) == 0) inicial = valor("--inicial="), hay_inicial = true;
        else if (a.rfind("--titulo=", 0) == 0) titulo = valor("--titulo=");
        else if (a.rfind("--salida=", 0) == 0) carpeta_salida = valor("--salida=");
    }

    GtkWidget* ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(ventana), titulo.c_str());
    gtk_window_set_default_size(GTK_WINDOW(ventana), 480, 360);
    GtkWidget* caja = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);

    campos["entrada"] = con_etiqueta(caja, "entrada", gtk_entry_new(), false);
    GtkWidget* vista = gtk_text_view_new();
    GtkWidget* desplazable = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(desplazable), vista);
    con_etiqueta(caja, "vista", desplazable, true);
    campos["vista"] = vista;
    GtkWidget* solo = con_etiqueta(caja, "solo-lectura", gtk_entry_new(), false);
    gtk_editable_set_editable(GTK_EDITABLE(solo), FALSE);
    campos["solo-lectura"] = solo;
    GtkWidget* clave = con_etiqueta(caja, "contrasena", gtk_entry_new(), false);
    gtk_entry_set_visibility(GTK_ENTRY(clave), FALSE);
    campos["contrasena"] = clave;
    GtkWidget* sin = con_etiqueta(caja, "sin-pegado", gtk_entry_new(), false);
    // Ctrl+V reaches an entry as the "paste-clipboard" key binding signal: stopping it drops the paste.
    g_signal_connect(sin, "paste-clipboard",
                     G_CALLBACK(+[](GtkWidget* w, gpointer) { g_signal_stop_emission_by_name(w, "paste-clipboard"); }),
                     nullptr);
    campos["sin-pegado"] = sin;
    campos["boton"] = con_etiqueta(caja, "boton", gtk_button_new_with_label("Botón"), false);
    gtk_container_add(GTK_CONTAINER(ventana), caja);

    if (!campos.count(foco_inicial)) {
        std::fprintf(stderr, "campo desconocido: %s\n", foco_inicial.c_str());
        return 2;
    }
    if (hay_inicial) poner_texto(campos[foco_inicial], inicial);
    for (auto& [nombre, w] : campos) {
        if (!GTK_IS_BUTTON(w)) {
            GObject* fuente = GTK_IS_ENTRY(w) ? G_OBJECT(w) : G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)));
            g_signal_connect_swapped(fuente, "changed", G_CALLBACK(al_cambiar), const_cast<char*>(nombre.c_str()));
        }
        g_signal_connect(w, "focus-in-event", G_CALLBACK(al_enfocar), nullptr);
        if (!carpeta_salida.empty()) exportar(nombre);
    }
    g_signal_connect(ventana, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GIOChannel* entrada = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(entrada, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), leer_orden, nullptr);

    gtk_widget_show_all(ventana);
    gtk_widget_grab_focus(campos[foco_inicial]);
    if (GTK_IS_ENTRY(campos[foco_inicial])) gtk_editable_set_position(GTK_EDITABLE(campos[foco_inicial]), -1);
    gtk_window_present(GTK_WINDOW(ventana));
    gtk_main();
    return 0;
}
