#include "plataforma/linux/portapapeles_x11.hpp"

// clang-format off
#include <gtest/gtest.h>  // ahead of the X11 headers: Xlib's None macro breaks gtest's own
// clang-format on

#include "apoyo/proceso.hpp"
#include "apoyo/ventana_texto_cliente.hpp"
#include "plataforma/linux/detalle/errores_x11.hpp"
#include "plataforma/linux/detalle/lectura_x11.hpp"
#include "plataforma/linux/x11_hilos.hpp"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Reloj = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Xlib hands an error that arrives among events (a requestor's window gone while pieces still go to
// it) to the process's handler, whose default exits; the program runs GDK's, which ignores the
// connections GDK did not open. This one does the same for the test.
[[maybe_unused]] const XErrorHandler manejador_anterior = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });

using Formatos = std::vector<ContenidoPortapapeles::Formato>;

std::unique_ptr<Portapapeles> nuevo() {
    auto p = crear_portapapeles_x11();
    EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
    return p.ok() ? std::move(p.valor()) : nullptr;
}

ContenidoPortapapeles de_texto(const std::string& texto) { return {{{"UTF8_STRING", texto}}, {}}; }

const std::string* formato(const ContenidoPortapapeles& c, const std::string& nombre) {
    for (const auto& f : c.formatos)
        if (f.nombre == nombre) return &f.datos;
    return nullptr;
}

// Whether `c` holds each of `esperados` byte for byte; what differs goes to `detalle`.
bool contiene(const ContenidoPortapapeles& c, const Formatos& esperados, std::string& detalle) {
    for (const auto& e : esperados) {
        const std::string* d = formato(c, e.nombre);
        if (!d || *d != e.datos) {
            detalle = e.nombre + (d ? " distinto (" + std::to_string(d->size()) + " bytes)" : " ausente");
            return false;
        }
    }
    return true;
}

// Asks until `condicion` holds, a little over a second apart: every read of ours is a fetch, and a
// restore waits for the fetches to stop.
bool hasta(const std::function<bool()>& condicion, std::chrono::seconds plazo = 12s) {
    const auto fin = Reloj::now() + plazo;
    while (Reloj::now() < fin) {
        if (condicion()) return true;
        std::this_thread::sleep_for(1100ms);
    }
    return false;
}

bool llega(Portapapeles& lector, const std::string& texto, std::string& visto) {
    return hasta([&] { return (visto = lector.leer().valor_o("(nada)")) == texto; });
}

std::string aleatorio(std::size_t n) {
    std::mt19937 g(23);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(g());
    return s;
}

}  // namespace

// Two clipboards of our own stand for two programs: each reads what the other owns, and ownership
// moves to whoever wrote last.
TEST(PortapapelesX11, PasaTextoUnicodeGrandeEntreDuenosYCambiaDeDueno) {
    auto a = nuevo(), b = nuevo();
    ASSERT_TRUE(a && b);
    std::string grande;
    while (grande.size() < 300'000) grande += "Ñandú ✓ 😀 línea\r\n";  // above 256 KiB: INCR both ways
    for (const std::string& texto : {std::string("Grüße, niño: ¿qué tal? 😀\r\nfin"), grande}) {
        ASSERT_TRUE(a->escribir(texto).ok());
        auto leido = b->leer();
        ASSERT_TRUE(leido.ok()) << leido.error();
        EXPECT_EQ(leido.valor(), texto);
    }
    ASSERT_TRUE(b->escribir("de b").ok());
    auto leido = a->leer();
    ASSERT_TRUE(leido.ok()) << leido.error();
    EXPECT_EQ(leido.valor(), "de b");
    EXPECT_EQ(b->leer().valor_o("?"), "de b");
}

// The user's selection comes from another program's PRIMARY; with nothing selected there is none.
TEST(PortapapelesX11, LeeLaSeleccionDeOtroPrograma) {
    VentanaTexto v("entrada", {"--inicial=  una palabra  "});
    ASSERT_TRUE(v.lista());
    auto p = nuevo();
    ASSERT_TRUE(p);
    ASSERT_TRUE(v.orden("seleccionar"));
    auto s = p->leer_seleccion_primaria();
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s.valor(), "  una palabra  ");
    ASSERT_TRUE(v.orden("deseleccionar"));
    EXPECT_FALSE(p->leer_seleccion_primaria().ok());
}

namespace {

// Our paste over what another program holds: the whole of it is saved, the target gets our text, and
// afterwards the target finds every saved format again, byte for byte, served by us.
void pegar_y_ver_volver(Portapapeles& nuestro, Portapapeles& destino, const Formatos& esperados) {
    std::string detalle;
    auto guardado = nuestro.guardar();
    ASSERT_TRUE(guardado.ok()) << guardado.error();
    ASSERT_TRUE(contiene(*guardado, esperados, detalle)) << detalle;
    EXPECT_TRUE(guardado->omitidos.empty());
    ASSERT_TRUE(nuestro.escribir("dictado").ok());
    nuestro.restaurar_tras_pegado(nuestro.entregas(), std::move(guardado.valor()), 140);
    EXPECT_EQ(destino.leer().valor_o("?"), "dictado");
    // Our text is gone with the restore, unless the saved content had a text of its own.
    const bool con_texto = std::any_of(esperados.begin(), esperados.end(),
                                       [](const auto& f) { return f.nombre == "UTF8_STRING"; });
    EXPECT_TRUE(hasta([&] {
        auto visto = destino.guardar();
        return visto && contiene(*visto, esperados, detalle) &&
               (formato(*visto, "UTF8_STRING") != nullptr) == con_texto;
    })) << detalle;
}

}  // namespace

// An image that a program offers only as image/png, 2 MB (INCR both ways), comes back whole; a real
// requestor (xclip) reads it from us byte for byte.
TEST(PortapapelesX11, UnaImagenSoloPngVuelveEntera) {
    auto nuestro = nuevo(), destino = nuevo();
    ASSERT_TRUE(nuestro && destino);
    const auto dir = std::filesystem::temp_directory_path() / ("sibra-png-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = "\x89PNG\r\n\x1a\n" + aleatorio(2'000'000);
    std::ofstream(dir / "imagen.png", std::ios::binary) << png;
    {
        ProcesoPrueba xclip({"/usr/bin/xclip", "-selection", "clipboard", "-t", "image/png", "-quiet", "-i",
                             (dir / "imagen.png").string()});
        ASSERT_TRUE(xclip.vivo());
        ASSERT_TRUE(hasta([&] { return formato(nuestro->guardar().valor_o({}), "image/png") != nullptr; }, 10s));
        pegar_y_ver_volver(*nuestro, *destino, {{"image/png", png}});
    }
    const std::string orden = "/usr/bin/xclip -selection clipboard -t image/png -o > '" +
                              (dir / "vuelta.png").string() + "'";
    ASSERT_EQ(std::system(orden.c_str()), 0);
    std::ifstream f(dir / "vuelta.png", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(f), {}) == png);
    std::filesystem::remove_all(dir);
}

// Rich text comes back as rich text, with its plain text beside it.
TEST(PortapapelesX11, ElHtmlYSuTextoVuelven) {
    auto nuestro = nuevo(), destino = nuevo(), usuario = nuevo();
    ASSERT_TRUE(nuestro && destino && usuario);
    const Formatos copiado = {{"text/html", "<b>hola</b> <i>mundo</i>"}, {"UTF8_STRING", "hola mundo"}};
    ASSERT_TRUE(usuario->reponer({copiado, {}}).ok());
    pegar_y_ver_volver(*nuestro, *destino, copiado);
}

// After a paste the displaced text goes back only once the target has stopped asking; a newer
// paste before that takes the pending restore over, so the user's own text comes back, not ours.
TEST(PortapapelesX11, LaRestauracionEsperaAlDestinoYUnPegadoNuevoLaHereda) {
    auto nuestro = nuevo(), destino = nuevo(), usuario = nuevo();
    ASSERT_TRUE(nuestro && destino && usuario);
    ASSERT_TRUE(usuario->escribir("lo del usuario").ok());
    ASSERT_EQ(nuestro->leer().valor_o("?"), "lo del usuario");

    ASSERT_TRUE(nuestro->escribir("primer dictado").ok());
    const auto antes = nuestro->entregas();
    nuestro->restaurar_tras_pegado(antes, de_texto("lo del usuario"), 140);
    // The target fetches and keeps asking for a while: it is served our text all along.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(destino->leer().valor_o("?"), "primer dictado");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    auto pendiente = nuestro->retomar_restauracion();
    ASSERT_TRUE(pendiente && !pendiente->vacio());
    EXPECT_EQ(pendiente->formatos.at(0).datos, "lo del usuario");
    ASSERT_TRUE(nuestro->escribir("segundo dictado").ok());
    nuestro->restaurar_tras_pegado(nuestro->entregas(), std::move(*pendiente), 140);
    EXPECT_EQ(destino->leer().valor_o("?"), "segundo dictado");
    std::string visto;
    EXPECT_TRUE(llega(*destino, "lo del usuario", visto)) << visto;
    EXPECT_FALSE(nuestro->retomar_restauracion());

    // A copy the user makes meanwhile stays: the restore gives way.
    ASSERT_TRUE(nuestro->escribir("tercer dictado").ok());
    nuestro->restaurar_tras_pegado(nuestro->entregas(), de_texto("lo del usuario"), 140);
    ASSERT_TRUE(usuario->escribir("copia nueva").ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(destino->leer().valor_o("?"), "copia nueva");
}

// Two pastes back to back with a copy by the user in between: the second paste saves that copy, not
// what the first had displaced, and the copy is what stays.
TEST(PortapapelesX11, UnaCopiaEntreDosPegadosEsLoQueQueda) {
    auto nuestro = nuevo(), destino = nuevo(), usuario = nuevo();
    ASSERT_TRUE(nuestro && destino && usuario);
    ASSERT_TRUE(usuario->escribir("lo de antes").ok());
    const std::uint64_t al_principio = nuestro->cambios();
    auto primero = nuestro->guardar();
    ASSERT_TRUE(primero.ok());
    ASSERT_TRUE(nuestro->escribir("primer dictado").ok());
    nuestro->restaurar_tras_pegado(nuestro->entregas(), std::move(primero.valor()), 140);
    EXPECT_EQ(destino->leer().valor_o("?"), "primer dictado");
    ASSERT_TRUE(usuario->escribir("copia entre medias").ok());
    EXPECT_GT(nuestro->cambios(), al_principio + 1);  // our write and the user's copy
    EXPECT_FALSE(nuestro->retomar_restauracion());
    auto segundo = nuestro->guardar();
    ASSERT_TRUE(segundo.ok());
    EXPECT_EQ(formato(*segundo, "UTF8_STRING") ? *formato(*segundo, "UTF8_STRING") : "(nada)", "copia entre medias");
    ASSERT_TRUE(nuestro->escribir("segundo dictado").ok());
    nuestro->restaurar_tras_pegado(nuestro->entregas(), std::move(segundo.valor()), 140);
    EXPECT_EQ(destino->leer().valor_o("?"), "segundo dictado");
    std::string visto;
    EXPECT_TRUE(llega(*destino, "copia entre medias", visto)) << visto;
}

// xterm pastes PRIMARY: the text is offered there too, and let go at the paste's restore time, even
// when a later write (the rescue card's copy) cancelled that restore.
TEST(PortapapelesX11, LaSeleccionOfrecidaSeSueltaAunqueOtraEscrituraCancele) {
    for (bool escritura_despues : {false, true}) {
        SCOPED_TRACE(escritura_despues ? "con una escritura después" : "sola");
        auto nuestro = nuevo(), destino = nuevo();
        ASSERT_TRUE(nuestro && destino);
        ASSERT_TRUE(nuestro->escribir("dictado").ok());
        ASSERT_TRUE(nuestro->escribir_seleccion("dictado").ok());
        EXPECT_EQ(destino->leer_seleccion_primaria().valor_o("?"), "dictado");
        nuestro->restaurar_tras_pegado(nuestro->entregas(), de_texto("lo de antes"), 140);
        if (escritura_despues) {
            ASSERT_TRUE(nuestro->escribir("rescate").ok());
        }
        EXPECT_TRUE(hasta([&] { return !destino->leer_seleccion_primaria().ok(); }));
        EXPECT_EQ(destino->leer().valor_o("?"), escritura_despues ? "rescate" : "lo de antes");
    }
}

// A password field's dictation carries the mark clipboard managers honour; an ordinary one does not.
TEST(PortapapelesX11, UnSecretoLlevaLaMarcaDeContrasena) {
    auto nuestro = nuevo(), gestor = nuevo();
    ASSERT_TRUE(nuestro && gestor);
    for (ClaseTexto clase : {ClaseTexto::Secreto, ClaseTexto::Corriente}) {
        ASSERT_TRUE(nuestro->escribir("clave", clase).ok());
        auto visto = gestor->guardar();
        ASSERT_TRUE(visto.ok());
        const std::string* marca = formato(*visto, "x-kde-passwordManagerHint");
        EXPECT_EQ(marca ? *marca : "(sin marca)", clase == ClaseTexto::Secreto ? "secret" : "(sin marca)");
        EXPECT_EQ(formato(*visto, "UTF8_STRING") ? *formato(*visto, "UTF8_STRING") : "", "clave");
    }
}

namespace {

std::size_t rss_bytes() {
    std::ifstream f("/proc/self/statm");
    std::size_t total = 0, residente = 0;
    f >> total >> residente;
    return residente * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A program that holds CLIPBOARD and answers every request with INCR pieces that never end. It keeps
// the requestors' windows, so that the test can tell whether anybody is still receiving.
class DuenoSinFin {
public:
    DuenoSinFin() : d_(XOpenDisplay(nullptr)) {
        if (!d_) return;
        silenciar_errores_x11(d_);
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), -10, -10, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w_, CurrentTime);
        XSync(d_, False);
        hilo_ = std::thread([this] { bucle(); });
    }
    ~DuenoSinFin() {
        parar_ = true;
        if (hilo_.joinable()) hilo_.join();
        if (d_) XCloseDisplay(d_);
    }
    bool listo() const { return d_ != nullptr; }
    std::size_t enviado() const { return enviado_; }
    std::vector<Window> solicitantes() {
        std::lock_guard<std::mutex> g(m_);
        return solicitantes_;
    }

private:
    void bucle() {
        const Atom incr = XInternAtom(d_, "INCR", False);
        const std::string pieza(64 * 1024, 'x');
        while (!parar_) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type == SelectionRequest) {
                    const XSelectionRequestEvent& r = e.xselectionrequest;
                    XSelectInput(d_, r.requestor, PropertyChangeMask);
                    long poco = 1;
                    XChangeProperty(d_, r.requestor, r.property, incr, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(&poco), 1);
                    XSelectionEvent n{SelectionNotify, 0,        True,       d_,    r.requestor,
                                      r.selection,     r.target, r.property, r.time};
                    XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
                    std::lock_guard<std::mutex> g(m_);
                    solicitantes_.push_back(r.requestor);
                } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
                    XChangeProperty(d_, e.xproperty.window, e.xproperty.atom, XInternAtom(d_, "UTF8_STRING", False), 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(pieza.data()),
                                    static_cast<int>(pieza.size()));
                    enviado_ += pieza.size();
                }
            }
            XFlush(d_);
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    Display* d_;
    Window w_ = 0;
    std::thread hilo_;
    std::atomic<bool> parar_{false};
    std::atomic<std::size_t> enviado_{0};
    std::mutex m_;
    std::vector<Window> solicitantes_;
};

}  // namespace

// A holder whose INCR pieces never end: each read gives up within its time and size, memory stays
// flat, and no window of ours is left to receive more.
TEST(PortapapelesX11, UnDuenoQueNoTerminaNoLlenaLaMemoria) {
    DuenoSinFin dueno;
    ASSERT_TRUE(dueno.listo());
    auto p = nuevo();
    ASSERT_TRUE(p);
    const std::size_t antes = rss_bytes();
    constexpr int LECTURAS = 4;
    for (int k = 0; k < LECTURAS; ++k) {
        const auto inicio = Reloj::now();
        if (k % 2 == 0) {
            auto c = p->guardar();
            ASSERT_TRUE(c.ok()) << c.error();
            EXPECT_TRUE(c->vacio());
            EXPECT_FALSE(c->omitidos.empty());
        } else {
            EXPECT_FALSE(p->leer().ok());
        }
        EXPECT_LT(Reloj::now() - inicio, detalle::PLAZO_LECTURA_TOTAL + 1s);
    }
    // What the holder managed to send: within the cap, read by read.
    EXPECT_LE(dueno.enviado(), LECTURAS * 2 * (TOPE_CONTENIDO_PORTAPAPELES + 64 * 1024));
    // Loose: AddressSanitizer keeps freed blocks resident for a while (256 MiB by default).
    EXPECT_LT(rss_bytes(), antes + 4 * TOPE_CONTENIDO_PORTAPAPELES + (256u << 20));
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    silenciar_errores_x11(d);
    const auto ventanas = dueno.solicitantes();
    EXPECT_FALSE(ventanas.empty());
    for (Window w : ventanas) {
        XWindowAttributes a;
        EXPECT_EQ(XGetWindowAttributes(d, w, &a), 0) << "la ventana " << w << " sigue recibiendo";
    }
    XCloseDisplay(d);
}
