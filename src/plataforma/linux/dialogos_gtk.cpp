#include "plataforma/dialogos.hpp"

#include "comun/informe.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/linux/detalle/hilo_ui_gtk.hpp"

#include <gtk/gtk.h>

namespace {

struct Pendiente {
    Pregunta pregunta;
    std::function<void(bool)> respuesta;
};

void al_responder(GtkDialog* dialogo, gint respuesta, gpointer datos) {
    auto* p = static_cast<Pendiente*>(datos);
    auto avisar = std::move(p->respuesta);
    p->respuesta = nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialogo));
    if (avisar) {
        try {
            avisar(respuesta == GTK_RESPONSE_ACCEPT);
        } catch (...) {
            informar_excepcion("[marco] la respuesta a un diálogo");
        }
    }
}

// UI thread.
void mostrar(Pendiente* p) {
    // The text is outside input (it carries a version from the server): passed as "%s", never as the format.
    GtkWidget* dialogo = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                                p->pregunta.texto.c_str());
    gtk_window_set_title(GTK_WINDOW(dialogo), p->pregunta.titulo.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialogo), p->pregunta.aceptar.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(dialogo), p->pregunta.rechazar.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialogo), GTK_RESPONSE_ACCEPT);
    g_signal_connect_data(
        dialogo, "response", G_CALLBACK(al_responder), p,
        [](gpointer d, GClosure*) { delete static_cast<Pendiente*>(d); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialogo));
}

class DialogosGtk final : public Dialogos {
public:
    void preguntar(const Pregunta& pregunta, std::function<void(bool)> respuesta) override {
        // Asked from the update check's thread, often before the loop runs: the dialog is built on the UI thread.
        publicar_en_ui(
            [p = Pendiente{pregunta, std::move(respuesta)}]() mutable { mostrar(new Pendiente(std::move(p))); });
    }
};

}  // namespace

std::unique_ptr<Dialogos> crear_dialogos() { return std::make_unique<DialogosGtk>(); }

void avisar_fallo_arranque(const std::string&) {}
