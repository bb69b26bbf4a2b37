#include "plataforma/dialogos.hpp"

#include "plataforma/fabrica.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <thread>

namespace {

GtkWidget* buscar_dialogo(const char* titulo) {
    GtkWidget* hallado = nullptr;
    GList* ventanas = gtk_window_list_toplevels();
    for (GList* v = ventanas; v; v = v->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(v->data));
        if (GTK_IS_MESSAGE_DIALOG(v->data) && t && std::string(t) == titulo &&
            gtk_widget_get_visible(GTK_WIDGET(v->data)))
            hallado = GTK_WIDGET(v->data);
    }
    g_list_free(ventanas);
    return hallado;
}

GtkWidget* esperar_dialogo(const char* titulo) {
    GtkWidget* d = nullptr;
    for (int i = 0; i < 200000 && !(d = buscar_dialogo(titulo)); ++i) g_main_context_iteration(nullptr, FALSE);
    return d;
}

TEST(Dialogos, PreguntaDesdeOtroHiloYRespondeUnaVez) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    auto dialogos = crear_dialogos();
    std::vector<bool> respuestas;
    // The update check asks from its own thread, before the loop has ever run: nobody owns the default
    // context then, and the dialog must still be built on this thread, not on the asker's.
    // The version comes from a server: a "%" in it must show as is, not be read as a format.
    std::thread([&] {
        dialogos->preguntar({"Actualización", "Versión 1.0.6 %s %n", "Actualizar ahora", "Más tarde"},
                            [&](bool si) { respuestas.push_back(si); });
    }).join();
    EXPECT_FALSE(buscar_dialogo("Actualización")) << "el diálogo se creó en el hilo que preguntó";
    GtkWidget* d = esperar_dialogo("Actualización");
    ASSERT_TRUE(d);
    gchar* texto = nullptr;
    g_object_get(d, "text", &texto, nullptr);
    EXPECT_STREQ(texto, "Versión 1.0.6 %s %n");
    g_free(texto);
    GtkWidget* aceptar = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    GtkWidget* rechazar = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_REJECT);
    ASSERT_TRUE(aceptar && rechazar);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(aceptar)), "Actualizar ahora");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(rechazar)), "Más tarde");
    gtk_button_clicked(GTK_BUTTON(aceptar));
    EXPECT_EQ(respuestas, std::vector<bool>{true});

    // Closing the dialog counts as the other button.
    dialogos->preguntar({"Otra", "texto", "Sí", "No"}, [&](bool si) { respuestas.push_back(si); });
    d = esperar_dialogo("Otra");
    ASSERT_TRUE(d);
    gtk_window_close(GTK_WINDOW(d));
    for (int i = 0; i < 200000 && respuestas.size() < 2; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(respuestas, (std::vector<bool>{true, false}));
}

}  // namespace
