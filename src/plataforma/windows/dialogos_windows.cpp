// Question dialogs: a task dialog with the two buttons' own texts, on a thread of its own so that it
// blocks no window of the program; MessageBoxW (yes/no) where the task dialog is missing. The start
// failure's message box.
#include "plataforma/dialogos.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/detalle/hilo_ui.hpp"

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <thread>

namespace {

constexpr int BOTON_ACEPTAR = 100;
constexpr int BOTON_RECHAZAR = 101;

using TaskDialogIndirectF = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TaskDialogIndirectF dialogo_de_tareas() {
    static TaskDialogIndirectF f = [] {
        HMODULE comctl = LoadLibraryW(L"comctl32.dll");
        // Through a generic function type: FARPROC says nothing of the real signature.
        return comctl ? reinterpret_cast<TaskDialogIndirectF>(
                            reinterpret_cast<void (*)()>(GetProcAddress(comctl, "TaskDialogIndirect")))
                      : nullptr;
    }();
    return f;
}

bool mostrar(const Pregunta& p) {
    const std::wstring titulo = a_utf16(p.titulo), texto = a_utf16(p.texto), aceptar = a_utf16(p.aceptar),
                       rechazar = a_utf16(p.rechazar);
    if (auto tarea = dialogo_de_tareas()) {
        TASKDIALOG_BUTTON botones[] = {{BOTON_ACEPTAR, aceptar.c_str()}, {BOTON_RECHAZAR, rechazar.c_str()}};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        // Closing it (Escape, the close box) counts as the other button.
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        config.pszWindowTitle = titulo.c_str();
        config.pszContent = texto.c_str();
        config.cButtons = 2;
        config.pButtons = botones;
        config.nDefaultButton = BOTON_ACEPTAR;
        int elegido = 0;
        if (SUCCEEDED(tarea(&config, &elegido, nullptr, nullptr))) return elegido == BOTON_ACEPTAR;
    }
    return MessageBoxW(nullptr, texto.c_str(), titulo.c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
}

class DialogosWindows final : public Dialogos {
public:
    void preguntar(const Pregunta& pregunta, std::function<void(bool)> respuesta) override {
        auto unica = std::make_shared<std::function<void(bool)>>(std::move(respuesta));
        try {
            std::thread([pregunta, unica] {
                bool si = false;
                try {
                    si = mostrar(pregunta);
                } catch (...) {
                }
                publicar_en_hilo_ui([unica, si] { (*unica)(si); });
            }).detach();
        } catch (...) {
            publicar_en_hilo_ui([unica] { (*unica)(false); });
        }
    }
};

}  // namespace

std::unique_ptr<Dialogos> crear_dialogos() { return std::make_unique<DialogosWindows>(); }

void avisar_fallo_arranque(const std::string& texto) {
    const std::wstring ancho = a_utf16(texto);
    MessageBoxW(nullptr, ancho.c_str(), L"Sibra", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}
