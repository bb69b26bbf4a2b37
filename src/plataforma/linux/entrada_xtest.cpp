#include "plataforma/linux/entrada_xtest.hpp"

#include "plataforma/linux/detalle/errores_x11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <mutex>

namespace {

class EntradaXTest final : public EntradaSintetica {
public:
    explicit EntradaXTest(Display* d) : d_(d) {}
    ~EntradaXTest() override { XCloseDisplay(d_); }

    int enviar(std::span<const PulsacionSintetica> teclas) override {
        std::lock_guard<std::mutex> g(m_);
        int enviadas = 0;
        for (const auto& t : teclas) {
            KeyCode kc = XKeysymToKeycode(d_, simbolo(t.tecla));
            if (kc == 0) continue;
            if (XTestFakeKeyEvent(d_, kc, t.soltar ? False : True, CurrentTime)) ++enviadas;
        }
        XSync(d_, False);
        return enviadas;
    }

    bool combinacion_abajo() override {
        std::lock_guard<std::mutex> g(m_);
        char teclas[32];
        XQueryKeymap(d_, teclas);
        const auto abajo = [&teclas, this](KeySym s) {
            const KeyCode kc = XKeysymToKeycode(d_, s);
            return kc != 0 && (teclas[kc / 8] & (1 << (kc % 8))) != 0;
        };
        return abajo(XK_Control_L) || abajo(XK_Alt_L);
    }

private:
    static KeySym simbolo(TeclaSintetica t) {
        switch (t) {
            case TeclaSintetica::Control: return XK_Control_R;
            case TeclaSintetica::Mayusculas: return XK_Shift_R;
            case TeclaSintetica::V: return XK_v;
            case TeclaSintetica::Insertar: return XK_Insert;
            case TeclaSintetica::Alt: return XK_Alt_R;
            case TeclaSintetica::ControlIzquierdo: return XK_Control_L;
            case TeclaSintetica::AltIzquierdo: return XK_Alt_L;
            case TeclaSintetica::C: return XK_c;
        }
        return NoSymbol;
    }

    Display* d_;
    std::mutex m_;
};

}  // namespace

Resultado<std::unique_ptr<EntradaSintetica>> crear_entrada_xtest() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return fallo("no se pudo abrir la pantalla X11 para enviar teclas");
    int ev, err, mayor, menor;
    if (!XTestQueryExtension(d, &ev, &err, &mayor, &menor)) {
        XCloseDisplay(d);
        return fallo("la pantalla X11 no permite enviar teclas (falta XTest)");
    }
    silenciar_errores_x11(d);
    return std::unique_ptr<EntradaSintetica>(new EntradaXTest(d));
}
