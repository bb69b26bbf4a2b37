#pragma once

#include <functional>

// The Windows facilities that answer "on the UI thread" (the dialogs) post there through the poster the
// desktop host installs when it starts its loop. Before that (and in tests without a host) the task runs
// on the calling thread.
void fijar_publicador_ui(std::function<void(std::function<void()>)> publicador);
void publicar_en_hilo_ui(std::function<void()> tarea);
