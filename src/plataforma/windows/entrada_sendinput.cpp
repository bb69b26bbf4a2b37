#include "plataforma/windows/entrada_sendinput.hpp"

#include <windows.h>

#include <vector>

namespace {

WORD codigo_virtual(TeclaSintetica t) {
    switch (t) {
        case TeclaSintetica::Control: return VK_CONTROL;
        case TeclaSintetica::Mayusculas: return VK_SHIFT;
        case TeclaSintetica::V: return 'V';
        case TeclaSintetica::Insertar: return VK_INSERT;
        case TeclaSintetica::Alt: return VK_MENU;
        case TeclaSintetica::ControlIzquierdo: return VK_LCONTROL;
        case TeclaSintetica::AltIzquierdo: return VK_LMENU;
        case TeclaSintetica::C: return 'C';
    }
    return 0;
}

class EntradaSendInput final : public EntradaSintetica {
public:
    int enviar(std::span<const PulsacionSintetica> teclas) override {
        if (teclas.empty()) return 0;
        std::vector<INPUT> eventos(teclas.size());
        for (std::size_t i = 0; i < teclas.size(); ++i) {
            INPUT& e = eventos[i];
            e.type = INPUT_KEYBOARD;
            e.ki.wVk = codigo_virtual(teclas[i].tecla);
            e.ki.wScan = 0;
            e.ki.dwFlags = teclas[i].soltar ? KEYEVENTF_KEYUP : 0;
            e.ki.time = 0;
            e.ki.dwExtraInfo = 0;
        }
        return static_cast<int>(SendInput(static_cast<UINT>(eventos.size()), eventos.data(), sizeof(INPUT)));
    }

    bool combinacion_abajo() override {
        return (GetAsyncKeyState(VK_LCONTROL) & 0x8000) != 0 || (GetAsyncKeyState(VK_LMENU) & 0x8000) != 0;
    }
};

}  // namespace

Resultado<std::unique_ptr<EntradaSintetica>> crear_entrada_sendinput() {
    return std::unique_ptr<EntradaSintetica>(std::make_unique<EntradaSendInput>());
}
