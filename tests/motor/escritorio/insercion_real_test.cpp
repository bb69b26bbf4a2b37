// Insertion, paste check and watcher with the real clipboard, XTest, AT-SPI and a GTK target window.
// clang-format off
#include <gtest/gtest.h>  // ahead of the X11 headers: Xlib's None macro breaks gtest's own
// clang-format on

#include "motor/insercion.hpp"

#include "apoyo/ventana_texto_cliente.hpp"
#include "motor/verificacion.hpp"
#include "motor/vigilante.hpp"
#include "plataforma/linux/campo_enfocado_atspi.hpp"
#include "plataforma/linux/entrada_xtest.hpp"
#include "plataforma/linux/portapapeles_x11.hpp"
#include "plataforma/linux/primer_plano_x11.hpp"
#include "plataforma/linux/x11_hilos.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

template <typename T>
std::unique_ptr<T> o_nada(Resultado<std::unique_ptr<T>> r) {
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? std::move(r.valor()) : nullptr;
}

// The program's pieces, wired as the program wires them, plus a clipboard of "another program".
struct Piezas {
    std::unique_ptr<Portapapeles> portapapeles = o_nada(crear_portapapeles_x11());
    std::unique_ptr<Portapapeles> otro_programa = o_nada(crear_portapapeles_x11());
    std::unique_ptr<EntradaSintetica> entrada = o_nada(crear_entrada_xtest());
    std::unique_ptr<CampoEnfocado> campo = o_nada(crear_campo_enfocado_atspi());
    std::unique_ptr<PrimerPlano> primer_plano = crear_primer_plano_x11();
    std::shared_ptr<Insercion> insercion;

    Piezas() {
        if (portapapeles && entrada && campo)
            insercion = std::make_shared<Insercion>(*portapapeles, *entrada, *campo, primer_plano.get());
    }
    bool listas() const { return insercion && otro_programa; }

    // Once the window's accessible tree answers, with the expected text.
    bool campo_dice(const std::optional<std::string>& texto) {
        auto fin = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < fin) {
            if (insercion->leer_campo_enfocado() == texto) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool campo_conocido() {
        auto fin = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < fin) {
            if (campo->consultar(false, 0)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

std::string texto_grande() {
    std::string t;
    const std::u32string trozo = U"Canción ñandú — ¿qué tal? 😀 ✓ Grüße\r\n";
    std::size_t caracteres = 0;
    while (caracteres + trozo.size() <= 20'000) {
        for (char32_t c : trozo) {
            std::u32string uno(1, c);
            // UTF-32 to UTF-8 by hand: the test should not lean on the code under test.
            if (c < 0x80) t += static_cast<char>(c);
            else if (c < 0x800) t += static_cast<char>(0xC0 | (c >> 6)), t += static_cast<char>(0x80 | (c & 0x3F));
            else if (c < 0x10000)
                t += static_cast<char>(0xE0 | (c >> 12)), t += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    t += static_cast<char>(0x80 | (c & 0x3F));
            else
                t += static_cast<char>(0xF0 | (c >> 18)), t += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    t += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), t += static_cast<char>(0x80 | (c & 0x3F));
        }
        caracteres += trozo.size();
    }
    while (caracteres++ < 20'000) t += 'x';
    return t;
}

// Each clipboard read is a fetch, and the restore after a paste waits for the fetches to stop: the
// checks come a little over a second apart.
bool esperar(const std::function<bool()>& condicion) {
    const auto fin = std::chrono::steady_clock::now() + 12s;
    while (!condicion())
        if (std::chrono::steady_clock::now() > fin) return false;
        else std::this_thread::sleep_for(1100ms);
    return true;
}

// As the engine does it: the focused-field test, then the paste.
Resultado<bool> pegar(Piezas& p, const std::string& texto) {
    (void)p.insercion->detectar_caja();
    return p.insercion->pegar_texto(texto);
}

}  // namespace

TEST(InsercionEscritorio, PegaUnicodeExactoYDevuelveLoQueHabiaEnElPortapapeles) {
    Piezas p;
    ASSERT_TRUE(p.listas());
    const std::string texto = texto_grande();
    // GTK turns CR LF into LF when it takes text from the clipboard; the clipboard itself carries
    // CR LF unchanged (the clipboard's own test).
    std::string recibido;
    for (std::size_t i = 0; i < texto.size(); ++i)
        if (!(texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n')) recibido += texto[i];
    for (const char* nombre : {"vista", "entrada"}) {
        SCOPED_TRACE(nombre);
        VentanaTexto v(nombre);
        ASSERT_TRUE(v.lista());
        ASSERT_TRUE(p.otro_programa->escribir("lo de antes").ok());
        auto r = pegar(p, texto);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_FALSE(r.valor());
        EXPECT_TRUE(v.esperar(nombre, [&](const std::string& s) { return s == recibido; }))
            << v.contenido(nombre).size() << " bytes of " << recibido.size();
        // Put back on the clipboard's own thread once the target is done with our text.
        EXPECT_TRUE(esperar([&] { return p.otro_programa->leer().valor_o("?") == "lo de antes"; }))
            << p.otro_programa->leer().valor_o("?").substr(0, 40);
    }
}

TEST(InsercionEscritorio, TextoEnBlancoNoTocaNada) {
    Piezas p;
    ASSERT_TRUE(p.listas());
    VentanaTexto v("entrada", {"--inicial=igual"});
    ASSERT_TRUE(v.lista());
    ASSERT_TRUE(p.otro_programa->escribir("suyo").ok());
    auto r = pegar(p, " \r\n\t\u3000");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.valor());
    // The other program still owns the clipboard: our own clipboard reads it from there.
    EXPECT_EQ(p.portapapeles->leer().valor_o("?"), "suyo");
    ASSERT_TRUE(v.orden("texto vista sincroniza"));
    EXPECT_EQ(v.contenido("entrada"), "igual");
}

TEST(InsercionEscritorio, DetectarCaja) {
    struct {
        const char* campo;
        EstadoCaja esperado;
    } casos[] = {
        {"entrada", EstadoCaja::HayCaja},        {"vista", EstadoCaja::HayCaja},
        {"contrasena", EstadoCaja::HayCaja},     {"sin-pegado", EstadoCaja::HayCaja},
        {"solo-lectura", EstadoCaja::NoHayCaja}, {"boton", EstadoCaja::NoHayCaja},
    };
    Piezas p;
    ASSERT_TRUE(p.listas());
    for (auto c : casos) {
        SCOPED_TRACE(c.campo);
        VentanaTexto v(c.campo);
        ASSERT_TRUE(v.lista());
        ASSERT_TRUE(p.campo_conocido());
        EXPECT_EQ(p.insercion->detectar_caja(), c.esperado);
    }
}

TEST(InsercionEscritorio, VeredictosDeLaVerificacion) {
    // The log tells what was found: a field read back wrong, read as empty, or not readable at all.
    struct {
        const char* campo;
        const char* inicial;
        const char* linea;
        bool rescate;
    } casos[] = {
        {"entrada", "previo ", "[verifica] campo 32 chars, pegado presente (rol text, no terminal)", false},
        {"vista", "previo ", "[verifica] campo 32 chars, pegado presente (rol text, no terminal)", false},
        {"solo-lectura", "previo ", "[verifica] campo 6 chars, pegado AUSENTE -> rescate (rol text, no terminal)",
         true},
        {"sin-pegado", "previo ", "[verifica] campo 6 chars, pegado AUSENTE -> rescate (rol text, no terminal)", true},
        {"sin-pegado", "", "[verifica] campo 0 chars, pegado AUSENTE -> rescate (rol text, no terminal, vacío)", true},
        {"contrasena", "previo ",
         "[verifica] campo ilegible; se asume pegado (rol password text, no terminal, contraseña)", false},
    };
    const std::string dictado = "Dictado número uno, ¡con acentos!";  // 26 letters and digits, after the 6 of "previo "
    Piezas p;
    ASSERT_TRUE(p.listas());
    for (auto c : casos) {
        SCOPED_TRACE(std::string(c.campo) + " '" + c.inicial + "'");
        VentanaTexto v(c.campo, {std::string("--inicial=") + c.inicial});
        ASSERT_TRUE(v.lista());
        ASSERT_TRUE(p.campo_conocido());
        ASSERT_TRUE(pegar(p, dictado).ok());
        auto canal = crear_canal<std::string>();
        std::vector<std::string> lineas;
        verificar_pegado(canal.emisor, dictado, *p.insercion, [&](const std::string& l) { lineas.push_back(l); });
        EXPECT_EQ(lineas, std::vector<std::string>{c.linea});
        auto rescatado = canal.receptor.probar();
        EXPECT_EQ(rescatado.has_value(), c.rescate);
        if (rescatado) {
            EXPECT_EQ(*rescatado, dictado);  // as dictated, not normalised
        }
    }
}

TEST(InsercionEscritorio, SeleccionParaElDiccionario) {
    Piezas p;
    ASSERT_TRUE(p.listas());
    VentanaTexto v("entrada", {"--inicial= palabra "});
    ASSERT_TRUE(v.lista());
    ASSERT_TRUE(p.portapapeles->escribir("portapapeles intacto").ok());
    ASSERT_TRUE(v.orden("seleccionar"));
    auto s = p.insercion->copiar_seleccion();
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s.valor(), " palabra ");
    ASSERT_TRUE(v.orden("deseleccionar"));
    s = p.insercion->copiar_seleccion();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "no había nada seleccionado");
    EXPECT_EQ(p.otro_programa->leer().valor_o("?"), "portapapeles intacto");
}

TEST(InsercionEscritorio, ProgramaColgadoNoSeSabe) {
    Piezas p;
    ASSERT_TRUE(p.listas());
    VentanaTexto v("entrada", {"--inicial=algo"});
    ASSERT_TRUE(v.lista());
    ASSERT_TRUE(p.campo_dice("algo"));
    ASSERT_TRUE(v.orden("colgar 3000"));
    auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(p.insercion->detectar_caja(), EstadoCaja::NoSeSabe);
    EXPECT_EQ(p.insercion->leer_campo_enfocado(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2500ms);
}

namespace {

// A watcher on its own thread, as the engine starts it, right after a paste into `v`.
struct Vigilancia {
    Receptor<PropuestaCorreccion> receptor;
    std::future<void> fin;
};

Vigilancia vigilar_en_hilo(std::shared_ptr<Insercion> insercion, const std::string& dictado) {
    auto canal = crear_canal<PropuestaCorreccion>();
    auto fin = std::async(std::launch::async,
                          [emisor = canal.emisor, insercion, dictado, lugar = insercion->lugar_del_pegado()] {
                              vigilar(emisor, dictado, *insercion, lugar);
                          });
    return {std::move(canal.receptor), std::move(fin)};
}

bool escribir_con_xtest(const std::string& teclas) {
    return std::system(("xdotool " + teclas + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(InsercionEscritorio, VigilanteProponeLaPalabraCorregida) {
    Piezas p;
    ASSERT_TRUE(p.listas());
    VentanaTexto v("entrada");
    ASSERT_TRUE(v.lista());
    ASSERT_TRUE(p.campo_conocido());
    const std::string dictado = "buenos días querido amigo mio";
    ASSERT_TRUE(pegar(p, dictado).ok());
    ASSERT_TRUE(v.esperar("entrada", [&](const std::string& s) { return s == dictado; }));
    auto w = vigilar_en_hilo(p.insercion, dictado);
    ASSERT_TRUE(escribir_con_xtest("key --delay 30 BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(escribir_con_xtest("type --delay 30 tuyo"));
    ASSERT_TRUE(v.esperar("entrada", [](const std::string& s) { return s == "buenos días querido amigo tuyo"; }));
    ASSERT_EQ(w.fin.wait_for(15s), std::future_status::ready);
    auto propuesta = w.receptor.probar();
    ASSERT_TRUE(propuesta);
    EXPECT_EQ(*propuesta, (PropuestaCorreccion{"mio", "tuyo"}));
}

// The watcher reads only the field it pasted into: another field or another window ends it.
TEST(InsercionEscritorio, VigilanteTerminaAlCambiarFocoOVentana) {
    Piezas p;
    ASSERT_TRUE(p.listas());
    const std::string dictado = "una frase cualquiera dictada";
    for (bool otra_ventana : {false, true}) {
        SCOPED_TRACE(otra_ventana ? "otra ventana" : "otro campo");
        VentanaTexto v("entrada");
        ASSERT_TRUE(v.lista());
        ASSERT_TRUE(p.campo_conocido());
        ASSERT_TRUE(pegar(p, dictado).ok());
        auto w = vigilar_en_hilo(p.insercion, dictado);
        std::unique_ptr<VentanaTexto> otra;
        if (otra_ventana) {
            otra = std::make_unique<VentanaTexto>("entrada",
                                                  std::vector<std::string>{"--inicial=una frase cualquiera escrita"});
            ASSERT_TRUE(otra->lista());
        } else {
            ASSERT_TRUE(v.orden("texto vista una frase cualquiera escrita"));
            ASSERT_TRUE(v.orden("enfocar vista"));
        }
        EXPECT_EQ(w.fin.wait_for(5s), std::future_status::ready);
        w.fin.wait();
        EXPECT_FALSE(w.receptor.probar());
    }
}
