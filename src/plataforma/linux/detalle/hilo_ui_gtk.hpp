#pragma once

#include <functional>

// The GTK thread. GTK is not thread-safe, and GLib's invoke runs a function on the calling thread
// whenever nobody iterates the default context (before the loop starts), so work from elsewhere is
// always queued, and a caller waits for it only when it is not the GTK thread itself.

// Records the calling thread as the one that started GTK: the web host does it as it starts the toolkit.
// Until then no thread counts as the UI thread.
void marcar_hilo_ui();

// Whether the calling thread is the one that started GTK.
bool en_hilo_ui();

// Any thread: queues `tarea` on the GTK loop, after everything already queued; it never runs here and now.
void publicar_en_ui(std::function<void()> tarea);

// Any thread: queues `tarea` on the GTK loop to run once `ms` milliseconds have passed.
void publicar_en_ui_tras(int ms, std::function<void()> tarea);
