#pragma once

#include <functional>
#include <memory>
#include <string>

// Message dialogs of the desktop.
struct Pregunta {
    std::string titulo;
    std::string texto;     // shown as plain text, never as markup
    std::string aceptar;   // the first button
    std::string rechazar;  // the other button
};

class Dialogos {
public:
    virtual ~Dialogos() = default;
    // Any thread; returns at once. The dialog is not modal and has no parent window. `respuesta` is
    // called once, on the UI thread, with true for the accept button and false for the other button or
    // when the dialog is closed.
    virtual void preguntar(const Pregunta& pregunta, std::function<void(bool)> respuesta) = 0;
};

// Tells the user that the program cannot start: a message box that waits until it is closed, where a
// program without a console has no other way to say it (Windows); nothing where the standard error
// stream the caller already wrote to is the desktop's own answer (Linux). Any thread, before anything
// else of the platform exists.
void avisar_fallo_arranque(const std::string& texto);
