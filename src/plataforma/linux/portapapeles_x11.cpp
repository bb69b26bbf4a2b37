#include "plataforma/linux/portapapeles_x11.hpp"

#include "comun/informe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "plataforma/linux/detalle/errores_x11.hpp"

namespace {

using Reloj = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a read waits for the program that holds the selection.
constexpr auto PLAZO_LECTURA = 800ms;
// When the displaced text goes back after a paste. A target may take our text and still be pasting:
// Chromium fetches it, keeps asking for TARGETS, and drops the paste when the owner changes under it.
// So the text goes back only after the last fetch plus TRAS_ENTREGA and once the target has asked
// nothing for QUIETO; at TOPE after the keys at the latest, or at SIN_ENTREGA when nobody took it.
// All of it runs here, on the clipboard's thread: the engine does not wait for it.
constexpr auto TRAS_ENTREGA = 1000ms;
constexpr auto QUIETO = 300ms;
constexpr auto SIN_ENTREGA = 3000ms;
constexpr auto TOPE = 6000ms;

struct Peticion {
    enum class Tipo { Escribir, EscribirSeleccion, Leer } tipo;
    Atom seleccion = None;
    std::string texto;
    std::promise<Resultado<std::string>> respuesta;
};

// A read in progress: a conversion asked for, maybe arriving in INCR pieces.
struct Lectura {
    std::shared_ptr<Peticion> peticion;
    Reloj::time_point plazo;
    bool por_partes = false;
    std::string datos;
};

class PortapapelesX11 final : public Portapapeles {
public:
    using Portapapeles::escribir;

    PortapapelesX11(Display* d, int despertar_leer, int despertar_escribir)
        : d_(d), despertar_leer_(despertar_leer), despertar_escribir_(despertar_escribir) {
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, 0);  // never mapped
        XSelectInput(d_, w_, PropertyChangeMask);
        int error_base = 0;
        int mayor = 5, menor = 0;
        if (XFixesQueryExtension(d_, &evento_xfixes_, &error_base) && XFixesQueryVersion(d_, &mayor, &menor))
            XFixesSelectSelectionInput(d_, w_, XInternAtom(d_, "CLIPBOARD", False),
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        else
            evento_xfixes_ = -1;
        CLIPBOARD_ = XInternAtom(d_, "CLIPBOARD", False);
        UTF8_ = XInternAtom(d_, "UTF8_STRING", False);
        MIME_UTF8_ = XInternAtom(d_, "text/plain;charset=utf-8", False);
        TARGETS_ = XInternAtom(d_, "TARGETS", False);
        TEXT_ = XInternAtom(d_, "TEXT", False);
        INCR_ = XInternAtom(d_, "INCR", False);
        PROP_ = XInternAtom(d_, "SIBRA_SELECCION", False);
        long maximo = XExtendedMaxRequestSize(d_);
        if (maximo == 0) maximo = XMaxRequestSize(d_);
        limite_bytes_ = static_cast<std::size_t>(maximo) * 4 - 1024;
        XFlush(d_);
        hilo_ = std::thread([this] {
            try {
                bucle();
            } catch (...) {
                // Without its owner thread the clipboard answers every request with an error.
                informar_excepcion("[atajo] el hilo del portapapeles");
                std::lock_guard<std::mutex> g(m_);
                parar_ = true;
            }
        });
    }

    ~PortapapelesX11() override {
        {
            std::lock_guard<std::mutex> g(m_);
            parar_ = true;
        }
        despertar();
        if (hilo_.joinable()) hilo_.join();
        XDestroyWindow(d_, w_);
        XCloseDisplay(d_);
        close(despertar_leer_);
        close(despertar_escribir_);
    }

    Resultado<std::string> leer() override { return leer_de(CLIPBOARD_); }
    Resultado<std::string> leer_seleccion_primaria() override { return leer_de(XA_PRIMARY); }

    Resultado<ContenidoPortapapeles> guardar() override {
        ContenidoPortapapeles c;
        auto texto = leer();
        if (texto) c.formatos.push_back({"UTF8_STRING", std::move(texto.valor())});
        return c;
    }

    std::uint64_t cambios() override {
        std::lock_guard<std::mutex> g(m_);
        return cambios_;
    }

    Hecho escribir(const std::string& texto, ClaseTexto) override {
        return escribir_en(Peticion::Tipo::Escribir, texto);
    }

    Hecho reponer(const ContenidoPortapapeles& contenido) override {
        for (const auto& f : contenido.formatos)
            if (f.nombre == "UTF8_STRING") return escribir_en(Peticion::Tipo::Escribir, f.datos);
        return {};
    }
    bool hay_seleccion_aparte() const override { return true; }

    Hecho escribir_seleccion(const std::string& texto) override {
        return escribir_en(Peticion::Tipo::EscribirSeleccion, texto);
    }

    std::uint64_t entregas() override {
        std::lock_guard<std::mutex> g(m_);
        return entregas_;
    }

    void restaurar_tras_pegado(std::uint64_t desde, ContenidoPortapapeles contenido, int) override {
        std::optional<std::string> guardado;
        for (auto& f : contenido.formatos)
            if (f.nombre == "UTF8_STRING") guardado = std::move(f.datos);
        {
            std::lock_guard<std::mutex> g(m_);
            if (!guardado && !seleccion_propia_) return;
            restauracion_ = Restauracion{desde, std::move(guardado), Reloj::now()};
        }
        despertar();
    }

    std::optional<ContenidoPortapapeles> retomar_restauracion() override {
        std::lock_guard<std::mutex> g(m_);
        if (!restauracion_) return std::nullopt;
        auto texto = std::move(restauracion_->guardado);
        restauracion_.reset();
        if (!propio_) return std::nullopt;
        ContenidoPortapapeles c;
        if (texto) c.formatos.push_back({"UTF8_STRING", std::move(*texto)});
        return c;
    }

private:
    Resultado<std::string> leer_de(Atom seleccion) {
        auto p = std::make_shared<Peticion>();
        p->tipo = Peticion::Tipo::Leer;
        p->seleccion = seleccion;
        return pedir(p);
    }

    Hecho escribir_en(Peticion::Tipo tipo, const std::string& texto) {
        auto p = std::make_shared<Peticion>();
        p->tipo = tipo;
        p->texto = texto;
        auto r = pedir(p);
        if (!r) return r.fallo();
        return {};
    }

    Resultado<std::string> pedir(const std::shared_ptr<Peticion>& p) {
        auto futuro = p->respuesta.get_future();
        {
            std::lock_guard<std::mutex> g(m_);
            if (parar_) return fallo("el portapapeles ya no está disponible");
            cola_.push_back(p);
        }
        despertar();
        // The owner thread answers every request within its own read deadline.
        if (futuro.wait_for(PLAZO_LECTURA + 2s) != std::future_status::ready)
            return fallo("el portapapeles no respondió");
        return futuro.get();
    }

    void despertar() {
        char c = 1;
        [[maybe_unused]] auto n = write(despertar_escribir_, &c, 1);
    }

    void bucle() {
        for (;;) {
            int espera = -1;
            auto hasta = [&](Reloj::time_point t) {
                auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(t - Reloj::now());
                int ms = static_cast<int>(std::max<long long>(0, resto.count()) + 1);
                espera = espera < 0 ? ms : std::min(espera, ms);
            };
            if (lectura_) hasta(lectura_->plazo);
            if (auto t = momento_restauracion()) hasta(*t);
            if (!XPending(d_)) {
                pollfd fds[2] = {{ConnectionNumber(d_), POLLIN, 0}, {despertar_leer_, POLLIN, 0}};
                poll(fds, 2, espera);
                if (fds[1].revents & POLLIN) {
                    char basura[64];
                    while (read(despertar_leer_, basura, sizeof basura) > 0) {
                    }
                }
            }
            std::deque<std::shared_ptr<Peticion>> nuevas;
            {
                std::lock_guard<std::mutex> g(m_);
                if (parar_) break;
                nuevas.swap(cola_);
            }
            for (auto& p : nuevas) {
                if (p->tipo == Peticion::Tipo::Escribir) tomar(p);
                else if (p->tipo == Peticion::Tipo::EscribirSeleccion) tomar_seleccion(p);
                else lecturas_.push_back(p);
            }
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                atender(e);
            }
            if (auto t = momento_restauracion(); t && Reloj::now() >= *t) restaurar();
            if (lectura_ && Reloj::now() >= lectura_->plazo)
                terminar_lectura(fallo("el programa que tiene el portapapeles no respondió"));
            if (!lectura_) empezar_lectura();
            XFlush(d_);
        }
        if (lectura_) terminar_lectura(fallo("el portapapeles ya no está disponible"));
        for (auto& p : lecturas_) p->respuesta.set_value(fallo("el portapapeles ya no está disponible"));
        std::lock_guard<std::mutex> g(m_);
        for (auto& p : cola_) p->respuesta.set_value(fallo("el portapapeles ya no está disponible"));
        cola_.clear();
    }

    void tomar(const std::shared_ptr<Peticion>& p) {
        {
            // Our own write supersedes a restore that has not happened yet.
            std::lock_guard<std::mutex> g(m_);
            restauracion_.reset();
        }
        if (tomar_portapapeles(p->texto)) p->respuesta.set_value(std::string());
        else p->respuesta.set_value(fallo("no se pudo tomar el portapapeles"));
    }

    bool tomar_portapapeles(const std::string& texto) {
        texto_ = texto;
        XSetSelectionOwner(d_, CLIPBOARD_, w_, CurrentTime);
        bool mio = XGetSelectionOwner(d_, CLIPBOARD_) == w_;
        {
            std::lock_guard<std::mutex> g(m_);
            propio_ = mio;
        }
        return mio;
    }

    void tomar_seleccion(const std::shared_ptr<Peticion>& p) {
        texto_seleccion_ = p->texto;
        XSetSelectionOwner(d_, XA_PRIMARY, w_, CurrentTime);
        bool mio = XGetSelectionOwner(d_, XA_PRIMARY) == w_;
        {
            std::lock_guard<std::mutex> g(m_);
            seleccion_propia_ = mio;
        }
        if (mio) p->respuesta.set_value(std::string());
        else p->respuesta.set_value(fallo("no se pudo tomar la selección"));
    }

    // When the pending restore falls due; nothing when none is pending.
    std::optional<Reloj::time_point> momento_restauracion() {
        std::lock_guard<std::mutex> g(m_);
        if (!restauracion_) return std::nullopt;
        const Restauracion& r = *restauracion_;
        if (entregas_ <= r.desde) return r.inicio + SIN_ENTREGA;
        return std::min(r.inicio + TOPE, std::max(ultima_entrega_ + TRAS_ENTREGA, ultima_peticion_ + QUIETO));
    }

    void restaurar() {
        std::optional<std::string> guardado;
        bool propio = false, seleccion = false;
        {
            std::lock_guard<std::mutex> g(m_);
            if (!restauracion_) return;
            guardado = std::move(restauracion_->guardado);
            restauracion_.reset();
            propio = propio_;
            seleccion = seleccion_propia_;
            seleccion_propia_ = false;
        }
        // Another program's copy since the paste stays where it is.
        if (guardado && propio) tomar_portapapeles(*guardado);
        if (seleccion && XGetSelectionOwner(d_, XA_PRIMARY) == w_) XSetSelectionOwner(d_, XA_PRIMARY, None, CurrentTime);
        texto_seleccion_.clear();
    }

    void empezar_lectura() {
        while (!lecturas_.empty()) {
            auto p = lecturas_.front();
            lecturas_.pop_front();
            Window dueno = XGetSelectionOwner(d_, p->seleccion);
            if (dueno == None) {
                p->respuesta.set_value(fallo("no hay ningún texto en el portapapeles"));
                continue;
            }
            if (dueno == w_) {
                p->respuesta.set_value(p->seleccion == CLIPBOARD_ ? texto_ : texto_seleccion_);
                continue;
            }
            XDeleteProperty(d_, w_, PROP_);
            XConvertSelection(d_, p->seleccion, UTF8_, PROP_, w_, CurrentTime);
            lectura_ = Lectura{p, Reloj::now() + PLAZO_LECTURA, false, {}};
            return;
        }
    }

    void terminar_lectura(Resultado<std::string> r) {
        lectura_->peticion->respuesta.set_value(std::move(r));
        lectura_.reset();
        XDeleteProperty(d_, w_, PROP_);
    }

    // Takes the property's bytes (and deletes it, which tells an INCR sender to go on).
    std::optional<std::string> tomar_propiedad(Atom* tipo) {
        int formato = 0;
        unsigned long n = 0, resto = 0;
        unsigned char* datos = nullptr;
        if (XGetWindowProperty(d_, w_, PROP_, 0, 0x1FFFFFFF, True, AnyPropertyType, tipo, &formato, &n, &resto,
                               &datos) != Success)
            return std::nullopt;
        std::string s;
        if (datos && formato == 8) s.assign(reinterpret_cast<char*>(datos), n);
        if (datos) XFree(datos);
        return s;
    }

    void atender(XEvent& e) {
        if (evento_xfixes_ >= 0 && e.type == evento_xfixes_ + XFixesSelectionNotify) {
            std::lock_guard<std::mutex> g(m_);
            ++cambios_;
            return;
        }
        switch (e.type) {
        case SelectionRequest:
            servir(e.xselectionrequest);
            break;
        case SelectionClear:
            if (e.xselectionclear.selection == CLIPBOARD_) {
                {
                    std::lock_guard<std::mutex> g(m_);
                    propio_ = false;
                }
                texto_.clear();
            } else if (e.xselectionclear.selection == XA_PRIMARY) {
                {
                    std::lock_guard<std::mutex> g(m_);
                    seleccion_propia_ = false;
                }
                texto_seleccion_.clear();
            }
            break;
        case SelectionNotify:
            if (!lectura_ || e.xselection.requestor != w_ || lectura_->por_partes) break;
            if (e.xselection.property == None) {
                terminar_lectura(fallo("el portapapeles no tiene texto"));
            } else {
                Atom tipo = None;
                auto datos = tomar_propiedad(&tipo);
                if (!datos) terminar_lectura(fallo("no se pudo leer el portapapeles"));
                else if (tipo == INCR_) lectura_->por_partes = true;  // pieces follow as PropertyNotify
                else terminar_lectura(std::move(*datos));
            }
            break;
        case PropertyNotify:
            if (lectura_ && lectura_->por_partes && e.xproperty.window == w_ && e.xproperty.atom == PROP_ &&
                e.xproperty.state == PropertyNewValue) {
                Atom tipo = None;
                auto pieza = tomar_propiedad(&tipo);
                if (!pieza) terminar_lectura(fallo("no se pudo leer el portapapeles"));
                else if (pieza->empty()) terminar_lectura(std::move(lectura_->datos));
                else {
                    lectura_->datos += *pieza;
                    lectura_->plazo = Reloj::now() + PLAZO_LECTURA;
                }
            }
            break;
        default:
            break;
        }
    }

    void servir(const XSelectionRequestEvent& r) {
        XSelectionEvent n{};
        n.type = SelectionNotify;
        n.display = d_;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.time = r.time;
        n.property = r.property != None ? r.property : r.target;  // obsolete clients send None
        const bool portapapeles = r.selection == CLIPBOARD_;
        bool mio;
        {
            std::lock_guard<std::mutex> g(m_);
            mio = portapapeles ? propio_ : r.selection == XA_PRIMARY && seleccion_propia_;
            if (mio) ultima_peticion_ = Reloj::now();
        }
        const std::string& servido = portapapeles ? texto_ : texto_seleccion_;
        bool texto = r.target == UTF8_ || r.target == MIME_UTF8_ || r.target == TEXT_ || r.target == XA_STRING;
        if (!mio) {
            n.property = None;
        } else if (r.target == TARGETS_) {
            Atom t[] = {TARGETS_, UTF8_, MIME_UTF8_, TEXT_, XA_STRING};
            XChangeProperty(d_, r.requestor, n.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(t), 5);
        } else if (texto && servido.size() <= limite_bytes_) {
            std::string latin1;
            const std::string* datos = &servido;
            Atom tipo = r.target == TEXT_ ? UTF8_ : r.target;
            if (r.target == XA_STRING) {
                latin1 = a_latin1(servido);
                datos = &latin1;
            }
            XChangeProperty(d_, r.requestor, n.property, tipo, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(datos->data()), static_cast<int>(datos->size()));
            {
                std::lock_guard<std::mutex> g(m_);
                ++entregas_;
                ultima_entrega_ = Reloj::now();
            }
        } else {
            n.property = None;
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
    }

    // STRING is Latin-1: characters beyond it become '?'.
    static std::string a_latin1(const std::string& utf8) {
        std::string s;
        for (std::size_t i = 0; i < utf8.size();) {
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            std::uint32_t v = c;
            int largo = 1;
            if (c >= 0xF0) largo = 4, v = c & 0x07;
            else if (c >= 0xE0) largo = 3, v = c & 0x0F;
            else if (c >= 0xC0) largo = 2, v = c & 0x1F;
            for (int k = 1; k < largo && i + k < utf8.size(); ++k)
                v = (v << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            i += largo;
            s += v < 0x100 ? static_cast<char>(v) : '?';
        }
        return s;
    }

    Display* d_;
    Window w_ = 0;
    int despertar_leer_, despertar_escribir_;
    Atom CLIPBOARD_, UTF8_, MIME_UTF8_, TARGETS_, TEXT_, INCR_, PROP_;
    std::size_t limite_bytes_ = 0;
    int evento_xfixes_ = -1;
    std::thread hilo_;

    // A paste's displaced text, waiting to go back.
    struct Restauracion {
        std::uint64_t desde;
        std::optional<std::string> guardado;
        Reloj::time_point inicio;
    };

    std::mutex m_;
    std::deque<std::shared_ptr<Peticion>> cola_;
    bool parar_ = false;
    bool propio_ = false;
    bool seleccion_propia_ = false;
    std::uint64_t entregas_ = 0;
    std::uint64_t cambios_ = 0;
    Reloj::time_point ultima_entrega_{}, ultima_peticion_{};
    std::optional<Restauracion> restauracion_;

    // Owner thread only.
    std::string texto_;
    std::string texto_seleccion_;
    std::deque<std::shared_ptr<Peticion>> lecturas_;
    std::optional<Lectura> lectura_;
};

}  // namespace

Resultado<std::unique_ptr<Portapapeles>> crear_portapapeles_x11() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return fallo("no se pudo abrir la pantalla X11 para el portapapeles");
    silenciar_errores_x11(d);
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(d);
        return fallo("no se pudo preparar el portapapeles");
    }
    try {
        return std::unique_ptr<Portapapeles>(new PortapapelesX11(d, tubo[0], tubo[1]));
    } catch (const std::exception&) {
        XCloseDisplay(d);
        close(tubo[0]);
        close(tubo[1]);
        return fallo("failed to spawn thread");
    }
}
