#include "plataforma/linux/teclado_x11.hpp"

#include "plataforma/linux/detalle/errores_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Caps Lock and Num Lock change the modifier state that a passive grab matches exactly.
constexpr unsigned MODIFICADORES_IGNORADOS[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

class FuenteTecladoX11 final : public FuenteTeclado {
public:
    FuenteTecladoX11() {
        if (pipe2(despertar_, O_CLOEXEC | O_NONBLOCK) != 0) despertar_[0] = despertar_[1] = -1;
    }
    ~FuenteTecladoX11() override {
        cerrar();
        for (int fd : despertar_)
            if (fd >= 0) close(fd);
    }

    Hecho ejecutar(OyenteTeclado& oyente) override {
        Hecho abierta = abrir();
        if (!abierta) {
            cerrar();
            return abierta;
        }
        const int fd = ConnectionNumber(pantalla_);
        using Reloj = std::chrono::steady_clock;
        auto proxima_revision = Reloj::now() + std::chrono::milliseconds(REVISION_MS);
        bool revisando = false;
        while (!parar_.load()) {
            while (XPending(pantalla_)) {
                XEvent e;
                XNextEvent(pantalla_, &e);
                if (e.type == MappingNotify) {
                    XRefreshKeyboardMapping(&e.xmapping);
                    continue;
                }
                if (e.type == KeyPress || e.type == KeyRelease) {
                    // While our grab of D is active the server sends D's repeats and its release only to
                    // the grab, as core events; the press that starts the grab also comes raw (same time).
                    const bool abajo = e.type == KeyPress;
                    if (e.xkey.keycode == kc_d_ && !(abajo == ultima_d_abajo_ && e.xkey.time == ultima_d_hora_)) {
                        ultima_d_abajo_ = abajo;
                        ultima_d_hora_ = e.xkey.time;
                        oyente.al_tecla(TransicionTecla{Tecla::D, abajo, false});
                    }
                    continue;
                }
                if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode_xi_ ||
                    !XGetEventData(pantalla_, &e.xcookie))
                    continue;
                auto* crudo = static_cast<XIRawEvent*>(e.xcookie.data);
                if (crudo->evtype == XI_RawKeyPress || crudo->evtype == XI_RawKeyRelease) {
                    TransicionTecla t;
                    t.tecla = tecla_de(static_cast<unsigned>(crudo->detail));
                    t.abajo = crudo->evtype == XI_RawKeyPress;
                    t.inyectada = crudo->sourceid == dispositivo_xtest_;
                    if (t.tecla == Tecla::D) {
                        ultima_d_abajo_ = t.abajo;
                        ultima_d_hora_ = crudo->time;
                    }
                    XFreeEventData(pantalla_, &e.xcookie);
                    oyente.al_tecla(t);
                } else {
                    XFreeEventData(pantalla_, &e.xcookie);
                }
            }
            const auto ahora = Reloj::now();
            // At rest the thread sleeps until a key (or `detener`) comes: nothing to look at meanwhile.
            const bool revisar = oyente.quiere_revision();
            if (revisar && !revisando) proxima_revision = ahora + std::chrono::milliseconds(REVISION_MS);
            revisando = revisar;
            if (revisando && ahora >= proxima_revision) {
                oyente.al_revisar();
                proxima_revision = ahora + std::chrono::milliseconds(REVISION_MS);
            }
            if (XPending(pantalla_)) continue;
            fd_set fs;
            FD_ZERO(&fs);
            FD_SET(fd, &fs);
            if (despertar_[0] >= 0) FD_SET(despertar_[0], &fs);
            const auto resto = std::chrono::duration_cast<std::chrono::microseconds>(proxima_revision - Reloj::now());
            timeval espera{0,
                           static_cast<suseconds_t>(std::max<long long>(0, std::min<long long>(resto.count(), 50000)))};
            // Without the wake-up pipe the stop is noticed within the 50 ms.
            const bool sin_plazo = !revisando && despertar_[0] >= 0;
            select(std::max(fd, despertar_[0]) + 1, &fs, nullptr, nullptr, sin_plazo ? nullptr : &espera);
            if (despertar_[0] >= 0 && FD_ISSET(despertar_[0], &fs)) {
                char basura[16];
                while (read(despertar_[0], basura, sizeof basura) > 0) {
                }
            }
        }
        retener_d(false);
        cerrar();
        return {};
    }

    void detener() override {
        parar_.store(true);
        if (despertar_[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] auto n = write(despertar_[1], &c, 1);
        }
    }

    bool esta_abajo(Tecla tecla) override {
        if (!pantalla_) return false;
        KeyCode kc = 0;
        if (tecla == Tecla::CtrlIzquierdo) kc = kc_ctrl_;
        else if (tecla == Tecla::AltIzquierdo) kc = kc_alt_;
        else if (tecla == Tecla::Escape) kc = XKeysymToKeycode(pantalla_, XK_Escape);
        else if (tecla == Tecla::D) kc = kc_d_;
        if (kc == 0) return false;
        char mapa[32];
        XQueryKeymap(pantalla_, mapa);
        return (mapa[kc / 8] >> (kc % 8)) & 1;
    }

    void retener_d(bool retener) override {
        if (!pantalla_ || kc_d_ == 0 || retener == retenida_) return;
        retenida_ = retener;
        const Window raiz = DefaultRootWindow(pantalla_);
        if (retener) {
            // A combination that another client holds fails with BadAccess, swallowed on this
            // connection: D then simply goes through. The grab's own key events come to us and are dropped.
            for (unsigned extra : MODIFICADORES_IGNORADOS)
                XGrabKey(pantalla_, kc_d_, ControlMask | Mod1Mask | extra, raiz, False, GrabModeAsync, GrabModeAsync);
        } else {
            XUngrabKey(pantalla_, kc_d_, AnyModifier, raiz);
        }
        XSync(pantalla_, False);
    }

private:
    Hecho abrir() {
        pantalla_ = XOpenDisplay(nullptr);
        if (!pantalla_) {
            const char* nombre = std::getenv("DISPLAY");
            return fallo("no se pudo abrir la pantalla X11 \"" + std::string(nombre ? nombre : "") + "\"");
        }
        silenciar_errores_x11(pantalla_);
        int evento = 0, error = 0;
        if (!XQueryExtension(pantalla_, "XInputExtension", &opcode_xi_, &evento, &error))
            return fallo("la pantalla X11 no tiene la extensión XInput");
        // From 2.1 on, raw events keep coming while a client (our own D grab included) grabs the keyboard.
        int mayor = 2, menor = 2;
        if (XIQueryVersion(pantalla_, &mayor, &menor) != Success || (mayor == 2 && menor < 1))
            return fallo("la pantalla X11 no tiene XInput 2.1");
        kc_ctrl_ = XKeysymToKeycode(pantalla_, XK_Control_L);
        kc_alt_ = XKeysymToKeycode(pantalla_, XK_Alt_L);
        kc_d_ = XKeysymToKeycode(pantalla_, XK_d);
        dispositivo_xtest_ = buscar_teclado_xtest();
        unsigned char mascara[XIMaskLen(XI_LASTEVENT)] = {0};
        XISetMask(mascara, XI_RawKeyPress);
        XISetMask(mascara, XI_RawKeyRelease);
        // Master devices only: selecting every device would bring each key twice (slave and master).
        XIEventMask em{XIAllMasterDevices, static_cast<int>(sizeof mascara), mascara};
        XISelectEvents(pantalla_, DefaultRootWindow(pantalla_), &em, 1);
        XSync(pantalla_, False);
        return {};
    }

    void cerrar() {
        retenida_ = false;
        if (pantalla_) {
            XCloseDisplay(pantalla_);
            pantalla_ = nullptr;
        }
    }

    int buscar_teclado_xtest() {
        int n = 0, id = -1;
        XIDeviceInfo* dispositivos = XIQueryDevice(pantalla_, XIAllDevices, &n);
        for (int i = 0; i < n; ++i)
            if (dispositivos[i].use == XISlaveKeyboard && std::strstr(dispositivos[i].name, "XTEST"))
                id = dispositivos[i].deviceid;
        XIFreeDeviceInfo(dispositivos);
        return id;
    }

    // By the key's unshifted symbol of the first group, so AltGr (ISO_Level3_Shift) and the right-hand
    // keys never count as the left ones.
    Tecla tecla_de(unsigned keycode) {
        switch (XkbKeycodeToKeysym(pantalla_, static_cast<KeyCode>(keycode), 0, 0)) {
            case XK_Control_L: return Tecla::CtrlIzquierdo;
            case XK_Alt_L: return Tecla::AltIzquierdo;
            case XK_Escape: return Tecla::Escape;
            case XK_d: return Tecla::D;
            default: return Tecla::Otra;
        }
    }

    Display* pantalla_ = nullptr;
    int opcode_xi_ = 0;
    int dispositivo_xtest_ = -1;
    KeyCode kc_ctrl_ = 0, kc_alt_ = 0, kc_d_ = 0;
    bool retenida_ = false;
    bool ultima_d_abajo_ = false;
    Time ultima_d_hora_ = 0;
    std::atomic<bool> parar_{false};
    int despertar_[2] = {-1, -1};
};

}  // namespace

std::unique_ptr<FuenteTeclado> crear_fuente_teclado_x11() { return std::make_unique<FuenteTecladoX11>(); }
