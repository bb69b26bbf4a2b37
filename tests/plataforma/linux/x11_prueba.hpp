#pragma once

// Small X11 pieces for the desktop tests: a key injector (XTest) and a focused top-level window that
// records the key events it receives. Each owns its own connection.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class InyectorTeclas {
public:
    // Key auto-repeat is switched on: with it off the server drops a second press of a held key.
    InyectorTeclas() : d_(XOpenDisplay(nullptr)) {
        if (!d_) return;
        XKeyboardControl control{};
        control.auto_repeat_mode = AutoRepeatModeOn;
        XChangeKeyboardControl(d_, KBAutoRepeatMode, &control);
        XSync(d_, False);
    }
    ~InyectorTeclas() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }
    // False when the layout has no key for the symbol.
    bool tecla(KeySym simbolo, bool abajo) {
        KeyCode kc = XKeysymToKeycode(d_, simbolo);
        if (kc == 0) return false;
        XTestFakeKeyEvent(d_, kc, abajo ? True : False, 0);
        XSync(d_, False);
        return true;
    }
    void pulsar(KeySym simbolo) {
        tecla(simbolo, true);
        tecla(simbolo, false);
    }

private:
    Display* d_;
};

struct TeclaRecibida {
    KeySym simbolo;
    bool abajo;
    bool operator==(const TeclaRecibida&) const = default;
};

class VentanaPrueba {
public:
    // `titulo_utf8` goes to _NET_WM_NAME; `titulo_latin1`, when given, to WM_NAME alone.
    explicit VentanaPrueba(const std::string& titulo_utf8, const std::string& titulo_latin1 = "")
        : d_(XOpenDisplay(nullptr)) {
        if (!d_) return;
        const Window raiz = DefaultRootWindow(d_);
        w_ = XCreateSimpleWindow(d_, raiz, 10, 10, 200, 100, 0, 0, 0xFFFFFF);
        XSelectInput(d_, w_, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
        if (titulo_latin1.empty()) {
            XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_NAME", False), XInternAtom(d_, "UTF8_STRING", False), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(titulo_utf8.data()),
                            static_cast<int>(titulo_utf8.size()));
        } else {
            XChangeProperty(d_, w_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(titulo_latin1.data()),
                            static_cast<int>(titulo_latin1.size()));
        }
        XMapWindow(d_, w_);
        XSync(d_, False);
    }
    ~VentanaPrueba() {
        if (d_) XCloseDisplay(d_);
    }

    Window id() const { return w_; }

    // Waits until the window manager reports it active and it holds the input focus.
    bool activar() {
        const Atom activa = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < limite) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w_;
            e.xclient.message_type = activa;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;  // from a pager: obeyed at once
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XSync(d_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Window foco = None;
            int revertir = 0;
            XGetInputFocus(d_, &foco, &revertir);
            if (foco == w_ && activa_segun_wm()) return true;
        }
        return false;
    }

    // Key events received so far.
    std::vector<TeclaRecibida> teclas() {
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == KeyPress || e.type == KeyRelease)
                teclas_.push_back({XLookupKeysym(&e.xkey, 0), e.type == KeyPress});
        }
        return teclas_;
    }

    // Waits until the key has arrived, pressed and released.
    bool esperar_tecla(KeySym simbolo) {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < limite) {
            auto v = teclas();
            for (const auto& t : v)
                if (t.simbolo == simbolo && !t.abajo) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    bool activa_segun_wm() {
        Atom tipo = None;
        int formato = 0;
        unsigned long n = 0, resto = 0;
        unsigned char* datos = nullptr;
        bool si = false;
        if (XGetWindowProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &tipo, &formato, &n, &resto, &datos) == Success &&
            datos) {
            si = n == 1 && *reinterpret_cast<unsigned long*>(datos) == w_;
            XFree(datos);
        }
        return si;
    }

    Display* d_;
    Window w_ = None;
    std::vector<TeclaRecibida> teclas_;
};
