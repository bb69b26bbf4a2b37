#include "plataforma/linux/portapapeles_x11.hpp"

#include "comun/informe.hpp"
#include "plataforma/linux/detalle/envios_x11.hpp"
#include "plataforma/linux/detalle/errores_x11.hpp"
#include "plataforma/linux/detalle/lectura_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;
using namespace std::chrono_literals;
using detalle::LecturaX11;

// When the displaced content goes back after a paste. A target may take our text and still be pasting:
// Chromium (156) fetches it, keeps asking for TARGETS, and drops the paste when the owner changes under
// it. So it goes back only after the last fetch plus TRAS_ENTREGA and once the target has asked nothing
// for QUIETO; at TOPE after the keys at the latest, or at SIN_ENTREGA when nobody took it. All of it runs
// here, on the clipboard's thread: the engine does not wait for it. TRAS_ENTREGA and QUIETO can go once
// Chromium keeps a paste whose owner changes after the fetch.
constexpr auto TRAS_ENTREGA = 1000ms;
constexpr auto QUIETO = 300ms;
constexpr auto SIN_ENTREGA = 3000ms;
constexpr auto TOPE = 6000ms;
// How long a caller waits for the clipboard's thread: two reads may be ahead of its own.
constexpr auto ESPERA_HILO = 2 * detalle::PLAZO_LECTURA_TOTAL + 1s;

struct Respuesta {
    Resultado<ContenidoPortapapeles> contenido = ContenidoPortapapeles{};
    std::uint64_t cambios = 0;
};

struct Peticion {
    enum class Tipo { Leer, Guardar, Escribir, Reponer, EscribirSeleccion, Cambios, Restaurar, Retomar } tipo;
    Atom seleccion = None;
    std::string texto;
    ClaseTexto clase = ClaseTexto::Corriente;
    ContenidoPortapapeles contenido;
    std::uint64_t desde = 0;
    int espera_ms = 0;
    std::promise<Respuesta> respuesta;
};

// What we hold on one selection: each target with its bytes (shared with INCR transfers under way).
struct Oferta {
    struct Formato {
        Atom atomo;
        std::string nombre;
        std::shared_ptr<const std::string> datos;
    };
    bool propia = false;
    std::vector<Formato> formatos;
    const Formato* buscar(Atom a) const {
        for (const auto& f : formatos)
            if (f.atomo == a) return &f;
        return nullptr;
    }
};

// A paste's wait: when it falls due depends on the fetches seen since.
struct Espera {
    std::uint64_t desde;
    Reloj::time_point inicio;
    std::chrono::milliseconds minimo;
};


// STRING is Latin-1: characters beyond it become '?'.
std::string a_latin1(const std::string& utf8) {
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

class PortapapelesX11 final : public Portapapeles {
public:
    using Portapapeles::escribir;

    PortapapelesX11(Display* d, int despertar_leer, int despertar_escribir)
        : d_(d), despertar_leer_(despertar_leer), despertar_escribir_(despertar_escribir) {
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, 0);  // never mapped
        CLIPBOARD_ = XInternAtom(d_, "CLIPBOARD", False);
        UTF8_ = XInternAtom(d_, "UTF8_STRING", False);
        MIME_UTF8_ = XInternAtom(d_, "text/plain;charset=utf-8", False);
        TARGETS_ = XInternAtom(d_, "TARGETS", False);
        TEXT_ = XInternAtom(d_, "TEXT", False);
        SECRETO_ = XInternAtom(d_, "x-kde-passwordManagerHint", False);
        // Every change of CLIPBOARD's owner, ours included, moves the change count.
        int error_base = 0, mayor = 5, menor = 0;
        if (XFixesQueryExtension(d_, &evento_xfixes_, &error_base) && XFixesQueryVersion(d_, &mayor, &menor))
            XFixesSelectSelectionInput(d_, w_, CLIPBOARD_,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        else evento_xfixes_ = -1;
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
        lectura_.reset();
        XDestroyWindow(d_, w_);
        XCloseDisplay(d_);
        close(despertar_leer_);
        close(despertar_escribir_);
    }

    Resultado<std::string> leer() override { return leer_texto(CLIPBOARD_); }
    Resultado<std::string> leer_seleccion_primaria() override { return leer_texto(XA_PRIMARY); }

    Resultado<ContenidoPortapapeles> guardar() override {
        auto p = nueva(Peticion::Tipo::Guardar);
        p->seleccion = CLIPBOARD_;
        return pedir(p).contenido;
    }

    std::uint64_t cambios() override { return pedir(nueva(Peticion::Tipo::Cambios)).cambios; }

    Hecho escribir(const std::string& texto, ClaseTexto clase) override {
        auto p = nueva(Peticion::Tipo::Escribir);
        p->texto = texto;
        p->clase = clase;
        return hecho(pedir(p));
    }

    Hecho reponer(const ContenidoPortapapeles& contenido) override {
        auto p = nueva(Peticion::Tipo::Reponer);
        p->contenido = contenido;
        return hecho(pedir(p));
    }
    bool hay_seleccion_aparte() const override { return true; }

    Hecho escribir_seleccion(const std::string& texto) override {
        auto p = nueva(Peticion::Tipo::EscribirSeleccion);
        p->texto = texto;
        return hecho(pedir(p));
    }

    std::uint64_t entregas() override { return entregas_.load(); }

    void restaurar_tras_pegado(std::uint64_t desde, ContenidoPortapapeles guardado, int espera_ms) override {
        auto p = nueva(Peticion::Tipo::Restaurar);
        p->desde = desde;
        p->contenido = std::move(guardado);
        p->espera_ms = espera_ms;
        encolar(p);  // nobody waits for it
    }

    std::optional<ContenidoPortapapeles> retomar_restauracion() override {
        auto r = pedir(nueva(Peticion::Tipo::Retomar));
        if (!r.contenido) return std::nullopt;
        return std::move(r.contenido.valor());
    }

private:
    static std::shared_ptr<Peticion> nueva(Peticion::Tipo tipo) {
        auto p = std::make_shared<Peticion>();
        p->tipo = tipo;
        return p;
    }

    static Hecho hecho(Respuesta r) {
        if (!r.contenido) return r.contenido.fallo();
        return {};
    }

    Resultado<std::string> leer_texto(Atom seleccion) {
        auto p = nueva(Peticion::Tipo::Leer);
        p->seleccion = seleccion;
        auto r = pedir(p).contenido;
        if (!r) return r.fallo();
        if (r->formatos.empty()) return fallo("el portapapeles no tiene texto");
        return std::move(r->formatos.front().datos);
    }

    bool encolar(const std::shared_ptr<Peticion>& p) {
        {
            std::lock_guard<std::mutex> g(m_);
            if (parar_) return false;
            cola_.push_back(p);
        }
        despertar();
        return true;
    }

    Respuesta pedir(const std::shared_ptr<Peticion>& p) {
        auto futuro = p->respuesta.get_future();
        if (!encolar(p)) return {fallo("el portapapeles ya no está disponible")};
        // The owner thread answers every request within its reads' deadlines.
        if (futuro.wait_for(ESPERA_HILO) != std::future_status::ready) return {fallo("el portapapeles no respondió")};
        return futuro.get();
    }

    void despertar() {
        char c = 1;
        [[maybe_unused]] auto n = write(despertar_escribir_, &c, 1);
    }

    // ---- The clipboard's thread from here on.

    void bucle() {
        for (;;) {
            Reloj::time_point proximo = Reloj::time_point::max();
            if (lectura_) proximo = std::min(proximo, lectura_->plazo());
            if (restauracion_) proximo = std::min(proximo, vence(restauracion_->espera));
            if (liberacion_) proximo = std::min(proximo, vence(*liberacion_));
            proximo = std::min(proximo, envios_.plazo());
            if (!XPending(d_)) {
                int espera = -1;
                if (proximo != Reloj::time_point::max()) {
                    auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(proximo - Reloj::now());
                    espera = static_cast<int>(std::clamp<long long>(resto.count() + 1, 0, 60'000));
                }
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
            for (auto& p : nuevas) atender_peticion(p);
            atender_eventos();
            const auto ahora = Reloj::now();
            if (restauracion_ && ahora >= vence(restauracion_->espera)) restaurar();
            if (liberacion_ && ahora >= vence(*liberacion_)) liberar_seleccion();
            envios_.caducar(ahora);
            if (lectura_) lectura_->revisar(ahora);
            avanzar_lecturas();
            XFlush(d_);
        }
        const Respuesta no_disponible{fallo("el portapapeles ya no está disponible")};
        if (lectura_) lectura_->peticion->respuesta.set_value(no_disponible);
        for (auto& p : lecturas_) p->respuesta.set_value(no_disponible);
        std::lock_guard<std::mutex> g(m_);
        for (auto& p : cola_)
            if (p->tipo != Peticion::Tipo::Restaurar) p->respuesta.set_value(no_disponible);
        cola_.clear();
    }

    void atender_eventos() {
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            atender(e);
        }
    }

    // Makes sure every event the server has sent so far has been seen: a change by another program
    // shows in the count and the ownership before the answer.
    void al_dia() {
        XSync(d_, False);
        atender_eventos();
    }

    void atender_peticion(const std::shared_ptr<Peticion>& p) {
        switch (p->tipo) {
            case Peticion::Tipo::Leer:
            case Peticion::Tipo::Guardar: lecturas_.push_back(p); return;
            case Peticion::Tipo::Escribir:
                restauracion_.reset();  // our own write supersedes a restore still to come
                p->respuesta.set_value(tomar(CLIPBOARD_, portapapeles_, oferta_de_texto(p->texto, p->clase)));
                return;
            case Peticion::Tipo::Reponer:
                restauracion_.reset();
                if (p->contenido.vacio()) {
                    if (XGetSelectionOwner(d_, CLIPBOARD_) == w_) XSetSelectionOwner(d_, CLIPBOARD_, None, CurrentTime);
                    portapapeles_ = {};
                    p->respuesta.set_value({});
                } else {
                    p->respuesta.set_value(tomar(CLIPBOARD_, portapapeles_, oferta_de(p->contenido)));
                }
                return;
            case Peticion::Tipo::EscribirSeleccion:
                liberacion_.reset();  // the restore after this paste lets go of it
                p->respuesta.set_value(tomar(XA_PRIMARY, seleccion_, oferta_de_texto(p->texto, ClaseTexto::Corriente)));
                return;
            case Peticion::Tipo::Cambios: {
                al_dia();
                Respuesta r;
                r.cambios = cambios_;
                p->respuesta.set_value(std::move(r));
                return;
            }
            case Peticion::Tipo::Restaurar: {
                const Espera espera{p->desde, Reloj::now(), std::chrono::milliseconds(std::max(0, p->espera_ms))};
                restauracion_ = Restauracion{espera, std::move(p->contenido)};
                if (seleccion_.propia) liberacion_ = espera;
                return;
            }
            case Peticion::Tipo::Retomar: {
                al_dia();
                Respuesta r{fallo("no hay restauración pendiente")};
                // Another program's copy since our paste is what the clipboard holds now: nothing to take over.
                if (restauracion_ && portapapeles_.propia && XGetSelectionOwner(d_, CLIPBOARD_) == w_)
                    r.contenido = std::move(restauracion_->guardado);
                restauracion_.reset();
                p->respuesta.set_value(std::move(r));
                return;
            }
        }
    }

    Respuesta tomar(Atom seleccion, Oferta& oferta, Oferta nueva) {
        XSetSelectionOwner(d_, seleccion, w_, CurrentTime);
        if (XGetSelectionOwner(d_, seleccion) != w_) {
            oferta = {};
            return {
                fallo(seleccion == CLIPBOARD_ ? "no se pudo tomar el portapapeles" : "no se pudo tomar la selección")};
        }
        oferta = std::move(nueva);
        oferta.propia = true;
        return {};
    }

    Oferta oferta_de_texto(const std::string& texto, ClaseTexto clase) {
        Oferta o;
        auto utf8 = std::make_shared<const std::string>(texto);
        o.formatos.push_back({UTF8_, "UTF8_STRING", utf8});
        o.formatos.push_back({MIME_UTF8_, "text/plain;charset=utf-8", utf8});
        o.formatos.push_back({XA_STRING, "STRING", std::make_shared<const std::string>(a_latin1(texto))});
        // Clipboard managers leave a text marked so out of their history.
        if (clase == ClaseTexto::Secreto)
            o.formatos.push_back(
                {SECRETO_, "x-kde-passwordManagerHint", std::make_shared<const std::string>("secret")});
        return o;
    }

    Oferta oferta_de(const ContenidoPortapapeles& c) {
        Oferta o;
        for (const auto& f : c.formatos)
            o.formatos.push_back(
                {XInternAtom(d_, f.nombre.c_str(), False), f.nombre, std::make_shared<const std::string>(f.datos)});
        return o;
    }

    static ContenidoPortapapeles contenido_de(const Oferta& o) {
        ContenidoPortapapeles c;
        for (const auto& f : o.formatos) c.formatos.push_back({f.nombre, *f.datos});
        return c;
    }

    // When a paste's wait falls due, from the fetches seen since it began.
    Reloj::time_point vence(const Espera& e) const {
        const Reloj::time_point minimo = e.inicio + e.minimo;
        if (entregas_.load() <= e.desde) return std::max(minimo, e.inicio + SIN_ENTREGA);
        return std::max(minimo,
                        std::min(e.inicio + TOPE, std::max(ultima_entrega_ + TRAS_ENTREGA, ultima_peticion_ + QUIETO)));
    }

    void restaurar() {
        Restauracion r = std::move(*restauracion_);
        restauracion_.reset();
        // Another program's copy since the paste stays where it is; with nothing saved our text stays.
        if (r.guardado.vacio() || !portapapeles_.propia || XGetSelectionOwner(d_, CLIPBOARD_) != w_) return;
        (void)tomar(CLIPBOARD_, portapapeles_, oferta_de(r.guardado));
    }

    void liberar_seleccion() {
        liberacion_.reset();
        if (seleccion_.propia && XGetSelectionOwner(d_, XA_PRIMARY) == w_)
            XSetSelectionOwner(d_, XA_PRIMARY, None, CurrentTime);
        seleccion_ = {};
    }

    // Starts the next read when none is under way, and hands out the one that ended.
    void avanzar_lecturas() {
        for (;;) {
            if (lectura_ && lectura_->lectura.terminada()) {
                lectura_->peticion->respuesta.set_value({lectura_->lectura.resultado()});
                lectura_.reset();
            }
            if (lectura_ || lecturas_.empty()) return;
            auto p = lecturas_.front();
            lecturas_.pop_front();
            const bool todo = p->tipo == Peticion::Tipo::Guardar;
            const Oferta& propia = p->seleccion == CLIPBOARD_ ? portapapeles_ : seleccion_;
            const Window dueno = XGetSelectionOwner(d_, p->seleccion);
            if (dueno == None) {
                p->respuesta.set_value({todo ? Resultado<ContenidoPortapapeles>(ContenidoPortapapeles{})
                                             : fallo("no hay ningún texto en el portapapeles")});
            } else if (dueno == w_) {
                p->respuesta.set_value({propio(propia, todo)});
            } else {
                lectura_.emplace(p, d_, p->seleccion, todo);
            }
        }
    }

    Resultado<ContenidoPortapapeles> propio(const Oferta& o, bool todo) {
        if (todo) return contenido_de(o);
        const Oferta::Formato* f = o.buscar(UTF8_);
        if (!f) return fallo("el portapapeles no tiene texto");
        ContenidoPortapapeles c;
        c.formatos.push_back({f->nombre, *f->datos});
        return c;
    }

    void atender(XEvent& e) {
        if (evento_xfixes_ >= 0 && e.type == evento_xfixes_ + XFixesSelectionNotify) {
            ++cambios_;
            return;
        }
        if (lectura_ && lectura_->lectura.atender(e)) return;
        switch (e.type) {
            case SelectionRequest: servir(e.xselectionrequest); break;
            case SelectionClear:
                if (e.xselectionclear.selection == CLIPBOARD_) portapapeles_ = {};
                else if (e.xselectionclear.selection == XA_PRIMARY) seleccion_ = {};
                break;
            case PropertyNotify:
                if (e.xproperty.state == PropertyDelete && envios_.seguir(e.xproperty.window, e.xproperty.atom))
                    ultima_peticion_ = Reloj::now();
                break;
            default: break;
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
        const Oferta* o = r.selection == CLIPBOARD_   ? &portapapeles_
                          : r.selection == XA_PRIMARY ? &seleccion_
                                                      : nullptr;
        if (!o || !o->propia) {
            n.property = None;
        } else if (r.target == TARGETS_) {
            ultima_peticion_ = Reloj::now();
            std::vector<Atom> t = {TARGETS_};
            if (o->buscar(UTF8_)) t.push_back(TEXT_);
            for (const auto& f : o->formatos) t.push_back(f.atomo);
            XChangeProperty(d_, r.requestor, n.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(t.data()), static_cast<int>(t.size()));
        } else if (const Oferta::Formato* f = o->buscar(r.target == TEXT_ ? UTF8_ : r.target)) {
            ultima_peticion_ = Reloj::now();
            const Atom tipo = r.target == TEXT_ ? UTF8_ : r.target;
            if (f->datos->size() <= detalle::PIEZA_INCR) {
                XChangeProperty(d_, r.requestor, n.property, tipo, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(f->datos->data()),
                                static_cast<int>(f->datos->size()));
            } else {
                envios_.empezar(r.requestor, n.property, tipo, f->datos);
            }
            ++entregas_;
            ultima_entrega_ = Reloj::now();
        } else {
            n.property = None;
        }
        XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
    }

    Display* d_;
    Window w_ = 0;
    int despertar_leer_, despertar_escribir_;
    Atom CLIPBOARD_, UTF8_, MIME_UTF8_, TARGETS_, TEXT_, SECRETO_;
    int evento_xfixes_ = -1;
    std::thread hilo_;

    std::mutex m_;
    std::deque<std::shared_ptr<Peticion>> cola_;
    bool parar_ = false;
    std::atomic<std::uint64_t> entregas_{0};

    // The clipboard's thread only.
    struct Restauracion {
        Espera espera;
        ContenidoPortapapeles guardado;
    };
    struct LecturaEnCurso {
        LecturaEnCurso(std::shared_ptr<Peticion> p, Display* d, Atom seleccion, bool todo)
            : peticion(std::move(p)), lectura(d, seleccion, todo) {}
        std::shared_ptr<Peticion> peticion;
        LecturaX11 lectura;
        Reloj::time_point plazo() const { return lectura.plazo(); }
        void revisar(Reloj::time_point ahora) { lectura.revisar(ahora); }
    };
    Oferta portapapeles_, seleccion_;
    std::uint64_t cambios_ = 0;
    Reloj::time_point ultima_entrega_{}, ultima_peticion_{};
    std::optional<Restauracion> restauracion_;
    // The selection offered for a terminal's paste goes at its paste's due time, even when a later write
    // cancelled that paste's restore.
    std::optional<Espera> liberacion_;
    detalle::EnviosIncr envios_{d_};
    std::deque<std::shared_ptr<Peticion>> lecturas_;
    std::optional<LecturaEnCurso> lectura_;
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
