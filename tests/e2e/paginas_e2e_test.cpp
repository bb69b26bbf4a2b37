// The whole program driven through its pages as a user would: elements found through the accessibility
// layer, real clicks and typing through XTest, outcomes read from the pages, the target window, the log
// and the per-user files.
#include "datos/diccionario.hpp"
#include "datos/historial.hpp"
#include "e2e/accesible_e2e.hpp"
#include "e2e/programa_e2e.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

std::vector<std::string> palabras_del_diccionario() {
    auto base = abrir_historial();
    if (!base.ok()) return {};
    auto palabras = listar_palabras(base.valor());
    return palabras.ok() ? palabras.valor() : std::vector<std::string>{};
}

bool contiene(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

class Dictar : public ::testing::Test, public EscenaPrograma {
protected:
    int pid() const { return programa_->pid(); }
    std::string arbol() const { return describir(elementos_de(programa_->pid())); }

    // Clicks the field, types once it has the focus, and waits until the page holds every character:
    // keys reach the page on a queue of their own, and a click that follows them could overtake them.
    ::testing::AssertionResult rellenar(const std::string& rol, const std::string& nombre, const std::string& texto) {
        const auto campo = esperar_elemento(pid(), rol_y_nombre(rol, nombre));
        if (!campo) return ::testing::AssertionFailure() << "no está el campo " << nombre << ":\n" << arbol();
        if (!pulsar(*campo)) return ::testing::AssertionFailure() << "xdotool";
        auto es_el_campo = [campo](const Elemento& e) { return e.rol == campo->rol && e.nombre == campo->nombre; };
        if (!esperar_elemento(pid(), [&](const Elemento& e) { return es_el_campo(e) && e.enfocado; }))
            return ::testing::AssertionFailure() << nombre << " no tomó el foco:\n" << arbol();
        if (!escribir(texto)) return ::testing::AssertionFailure() << "xdotool";
        // A password field shows one dot per character.
        const bool oculto = rol == "password text";
        if (!esperar_elemento(pid(), [&](const Elemento& e) {
                return es_el_campo(e) && (oculto ? caracteres(e.texto) == caracteres(texto) : e.texto == texto);
            }))
            return ::testing::AssertionFailure() << nombre << " no recibió todo lo escrito:\n" << arbol();
        return ::testing::AssertionSuccess();
    }

    // Signs in through the gate's e-mail form, up to the footer naming the account.
    ::testing::AssertionResult entrar_por_la_puerta() {
        if (auto r = rellenar("entry", "Correo", CORREO); !r) return r;
        if (auto r = rellenar("password text", "Contraseña", CONTRASENA); !r) return r;
        const auto entrar = esperar_elemento(pid(), rol_y_nombre("push button", "Entrar"));
        if (!entrar) return ::testing::AssertionFailure() << "no está el botón Entrar:\n" << arbol();
        if (!pulsar(*entrar)) return ::testing::AssertionFailure() << "xdotool";
        if (!esperar_elemento(pid(), [](const Elemento& e) { return e.id == "pie-correo" && e.texto == CORREO; }))
            return ::testing::AssertionFailure() << "el pie no nombra la cuenta:\n" << arbol();
        return ::testing::AssertionSuccess();
    }

    static std::size_t caracteres(const std::string& s) {
        return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    }
};

TEST_F(Dictar, ManosLibresTerminaConElBotonDeConfirmarDeLaIsla) {
    ARRANCAR_O_SALIR();
    dictado_.responder("terminado con el botón");
    const std::size_t desde = largo_bitacora();
    ASSERT_EQ(manos_libres_diciendo("sin manos y con el ratón"), "");

    const auto confirmar = esperar_elemento(pid(), rol_y_nombre("push button", "✓"));
    ASSERT_TRUE(confirmar) << "la isla no muestra el botón de confirmar:\n" << arbol();
    ASSERT_TRUE(pulsar(*confirmar));

    EXPECT_TRUE(esperar_bitacora("Ok -> Terminar", desde, 5s)) << bitacora().substr(desde);
    EXPECT_TRUE(ventana_->esperar(
        "entrada", [](const std::string& t) { return t == "terminado con el botón"; }, 20s))
        << ventana_->contenido("entrada") << "\n"
        << bitacora().substr(desde);
    ASSERT_EQ(dictado_.recibidos().size(), 1u);
    EXPECT_GT(nivel_rms(leer_wav(dictado_.recibidos()[0].audio).muestras), 200.0);
}

TEST_F(Dictar, LaPalabraCorregidaSeGuardaConElBotonDeLaVentanaDeCorreccion) {
    OpcionesPrograma o;
    o.ajustes = R"({"proponer_palabras": true})";
    ARRANCAR_O_SALIR(o);
    const std::size_t desde = largo_bitacora();
    ASSERT_EQ(dictar_y_corregir_a_mano(), "");
    ASSERT_TRUE(esperar_bitacora("[correccion] propuesta", desde)) << bitacora().substr(desde);

    // The card offers the word for five seconds.
    const auto guardar = esperar_elemento(pid(), rol_y_nombre("push button", "Guardar"), 4s);
    ASSERT_TRUE(guardar) << "la ventana de corrección no ofrece guardar:\n" << arbol();
    EXPECT_TRUE(esperar_elemento(
        pid(), [](const Elemento& e) { return e.id == "pregunta" && e.texto.find("Zaragoza") != std::string::npos; },
        1s))
        << arbol();
    ASSERT_TRUE(pulsar(*guardar));

    EXPECT_TRUE(esperar_que([] { return contiene(palabras_del_diccionario(), "Zaragoza"); }, 5s))
        << testing::PrintToString(palabras_del_diccionario()) << "\n"
        << bitacora().substr(desde);
    EXPECT_TRUE(esperar_que([] { return !ventana_visible("Sibra", 400, 110); }, 5s)) << ventanas_visibles("Sibra");
}

TEST_F(Dictar, DesdeLaVentanaPrincipalSeEntraYSeVenLasCifrasYElHistorial) {
    OpcionesPrograma o;
    o.con_sesion = false;
    o.ajustes = R"({"idioma": "es"})";
    ARRANCAR_O_SALIR(o);
    // A second launch brings the main window up, with the sign-in gate over it.
    ASSERT_EQ(ejecutar({SIBRA_PROGRAMA}).codigo, 0);
    // Signed in: the footer names the account and the gate is gone.
    ASSERT_TRUE(entrar_por_la_puerta());
    EXPECT_TRUE(esperar_que(
        [&] {
            for (const Elemento& e : elementos_de(pid()))
                if (e.nombre == "Correo") return false;
            return true;
        },
        5s))
        << arbol();

    // Two dictations into the target window, with the session the page opened.
    const auto ventana = buscar_ventanas({"--name", std::string("^") + TITULO + "$"});
    ASSERT_FALSE(ventana.empty());
    ASSERT_EQ(ejecutar({"xdotool", "windowactivate", "--sync", ventana[0]}).codigo, 0);
    dictado_.responder("primer dictado de prueba");
    std::size_t desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("primer dictado de prueba"));
    ASSERT_TRUE(esperar_bitacora("[bandeja] refresco en", desde)) << bitacora().substr(desde);
    dictado_.responder("segundo dictado");
    desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("segundo dictado"));
    ASSERT_TRUE(esperar_bitacora("[bandeja] refresco en", desde)) << bitacora().substr(desde);
    EXPECT_EQ(ventana_->contenido("entrada"), "primer dictado de pruebasegundo dictado");

    // Back in the main window, the home view counts them once it is selected again.
    ASSERT_EQ(ejecutar({SIBRA_PROGRAMA}).codigo, 0);
    const auto inicio = esperar_elemento(pid(), rol_y_nombre("push button", "Inicio"));
    ASSERT_TRUE(inicio) << arbol();
    ASSERT_TRUE(pulsar(*inicio));
    EXPECT_TRUE(esperar_elemento(pid(), [](const Elemento& e) { return e.id == "e-hoy" && e.texto == "6"; }))
        << arbol();
    EXPECT_TRUE(esperar_elemento(pid(), [](const Elemento& e) {
        return e.id == "e-dictados" && e.texto == "2 dictados guardados";
    })) << arbol();

    // The history lists both, and its search finds the one typed for.
    const auto historial = esperar_elemento(pid(), rol_y_nombre("push button", "Historial"));
    ASSERT_TRUE(historial) << arbol();
    ASSERT_TRUE(pulsar(*historial));
    auto fila = [](const std::string& texto) {
        return [texto](const Elemento& e) { return e.en("cuerpo") && e.texto == texto; };
    };
    ASSERT_TRUE(esperar_elemento(pid(), fila("primer dictado de prueba"))) << arbol();
    ASSERT_TRUE(esperar_elemento(pid(), fila("segundo dictado"))) << arbol();
    ASSERT_TRUE(rellenar("entry", "Buscar en tus dictados", "segundo"));
    EXPECT_TRUE(esperar_que(
        [&] {
            const auto todos = elementos_de(pid());
            auto hay = [&](const std::string& t) { return std::any_of(todos.begin(), todos.end(), fila(t)); };
            return hay("segundo dictado") && !hay("primer dictado de prueba");
        },
        5s))
        << arbol();
}

// The pages take the maker's site from the program at run time: with the site pointed elsewhere (as
// scripts/run points it at the test back end), the password and privacy links open that address in the
// default browser, here a recording one.
TEST_F(Dictar, LosEnlacesDelSitioAbrenLaDireccionQueUsaElPrograma) {
    const auto datos = raiz_ / "datos", config = raiz_ / "config", abiertas = raiz_ / "abiertas.txt";
    std::filesystem::create_directories(datos / "applications");
    std::filesystem::create_directories(config);
    const auto guion = raiz_ / "navegador-grabador";
    std::ofstream(guion) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << abiertas.string() << "'\n";
    std::filesystem::permissions(guion, std::filesystem::perms::owner_all);
    std::ofstream(datos / "applications" / "grabador.desktop")
        << "[Desktop Entry]\nType=Application\nName=Grabador\nExec=" << guion.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=grabador.desktop\nx-scheme-handler/https=grabador.desktop\n";
    setenv("XDG_DATA_HOME", datos.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    OpcionesPrograma o;
    o.con_sesion = false;
    o.ajustes = R"({"idioma": "es"})";
    ARRANCAR_O_SALIR(o);
    const std::string sitio = servicio_.url() + "/";
    auto abierta = [&](const std::string& direccion) {
        return esperar_que(
            [&] {
                const std::string t = leer_todo_archivo(abiertas);
                return t.find(direccion + "\n") != std::string::npos;
            },
            10s);
    };

    ASSERT_EQ(ejecutar({SIBRA_PROGRAMA}).codigo, 0);
    const auto olvidaste = esperar_elemento(pid(), [](const Elemento& e) { return e.id == "pe-olvidaste"; });
    ASSERT_TRUE(olvidaste) << arbol();
    ASSERT_TRUE(pulsar(*olvidaste));
    EXPECT_TRUE(abierta(sitio + "cuenta/recuperar/")) << leer_todo_archivo(abiertas);

    ASSERT_TRUE(entrar_por_la_puerta());
    const auto cuenta = esperar_elemento(pid(), rol_y_nombre("push button", "Cuenta"));
    ASSERT_TRUE(cuenta) << arbol();
    ASSERT_TRUE(pulsar(*cuenta));
    const auto privacidad = esperar_elemento(pid(), [](const Elemento& e) { return e.id == "ir-privacidad"; });
    ASSERT_TRUE(privacidad) << arbol();
    ASSERT_TRUE(pulsar(*privacidad));
    EXPECT_TRUE(abierta(sitio + "privacidad/")) << leer_todo_archivo(abiertas);
}
