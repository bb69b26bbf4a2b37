#include "plataforma/linux/detalle/hilo_ui_gtk.hpp"

#include "comun/informe.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<std::thread::id> hilo_ui;

// A task runs once; what it throws stops there, not in the main loop.
gboolean correr_tarea(gpointer p) {
    try {
        (*static_cast<std::function<void()>*>(p))();
    } catch (...) {
        informar_excepcion("[marco] una tarea del hilo de la interfaz");
    }
    return G_SOURCE_REMOVE;
}

void borrar_tarea(gpointer p) { delete static_cast<std::function<void()>*>(p); }

}  // namespace

void marcar_hilo_ui() { hilo_ui = std::this_thread::get_id(); }

bool en_hilo_ui() { return std::this_thread::get_id() == hilo_ui.load(); }

void publicar_en_ui(std::function<void()> tarea) {
    g_idle_add_full(G_PRIORITY_DEFAULT, correr_tarea, new std::function<void()>(std::move(tarea)), borrar_tarea);
}

void publicar_en_ui_tras(int ms, std::function<void()> tarea) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms < 0 ? 0 : ms), correr_tarea,
                       new std::function<void()>(std::move(tarea)), borrar_tarea);
}
