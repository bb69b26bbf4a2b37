// Dictations into programs nobody on this project wrote, as a user makes them: the whole program,
// push-to-talk, the test back end, a clipboard text set before each dictation. Each program is
// started once, after sibra (a browser asks at its start whether assistive technology is on), and
// takes several dictations. SIBRA_VUELTAS=N repeats each dictation N times and prints the times
// from releasing the keys to the text in the field.
#include "comun/json.hpp"
#include "datos/historial.hpp"
#include "e2e/programa_e2e.hpp"
#include "plataforma/linux/campo_enfocado_atspi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

namespace {

constexpr const char* ANTES = "lo que había antes";

// The page's fields, in tab order; "sordo" drops every paste. The title carries every value, so the
// test reads the fields without accessibility.
constexpr const char* PAGINA = R"(<!doctype html><html><head><meta charset="utf-8"><title>Campos {}</title></head>
<body><textarea id="area" rows="3" cols="40" autofocus></textarea>
<input id="linea" type="text" size="40">
<div id="editable" contenteditable="true" style="border:1px solid #888;min-height:2em"></div>
<textarea id="sordo" rows="2" cols="40"></textarea>
<script>
const ids = ['area', 'linea', 'editable', 'sordo'];
const valor = (e) => e.isContentEditable ? e.innerText.replace(/\n$/, '') : e.value;
const titular = () => { const v = {}; for (const i of ids) v[i] = valor(document.getElementById(i)); document.title = 'Campos ' + JSON.stringify(v); };
for (const i of ids) document.getElementById(i).addEventListener('input', titular);
document.getElementById('sordo').addEventListener('paste', (e) => e.preventDefault());
titular();
</script></body></html>)";

int vueltas() {
    const char* v = std::getenv("SIBRA_VUELTAS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 1;
}

double mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string ventana_de(const std::string& nombre) {
    const auto ids = buscar_ventanas({"--onlyvisible", "--name", nombre});
    return ids.empty() ? std::string() : ids[0];
}

bool activar(const std::string& id) {
    return !id.empty() && ejecutar({"xdotool", "windowactivate", "--sync", id}).codigo == 0;
}

std::string portapapeles_como(const std::string& tipo) {
    return ejecutar({"/usr/bin/xclip", "-selection", "clipboard", "-t", tipo, "-o"}).texto;
}

// Until `condicion` holds, asked a little over a second apart: each read of the clipboard or the
// selection is a fetch, and the restore after a paste waits for the fetches to stop.
bool esperar_sin_prisa(const std::function<bool()>& condicion) {
    const auto fin = Reloj::now() + 15s;
    for (;;) {
        if (condicion()) return true;
        if (Reloj::now() >= fin) return false;
        std::this_thread::sleep_for(1100ms);
    }
}

bool esperar_en_portapapeles(const std::string& tipo, const std::function<bool(const std::string&)>& bien) {
    return esperar_sin_prisa([&] { return bien(portapapeles_como(tipo)); });
}

Dictado ultimo_dictado() {
    auto base = abrir_historial();
    if (!base.ok()) return {};
    auto filas = ultimos_dictados(base.valor(), 1);
    return filas.ok() && !filas.valor().empty() ? filas.valor().front() : Dictado{};
}

class Programas : public ::testing::Test, public EscenaPrograma {
protected:
    void SetUp() override {
        otros_ = raiz_ / "otros";
        std::filesystem::create_directories(otros_);
    }
    void TearDown() override {
        programa_ajeno_.reset();
        if (!tiempos_.empty()) {
            for (const auto& [nombre, v] : tiempos_)
                std::printf("[medida] soltar -> texto en %s: p50 %.0f ms (n=%zu)\n", nombre.c_str(), mediana(v),
                            v.size());
        }
    }

    // Starts a program and waits for a visible window whose name matches; its id, or empty.
    std::string lanzar(std::vector<std::string> argv, const std::string& nombre) {
        std::string ruta = ejecutar({"sh", "-c", "command -v \"$0\"", argv[0]}).texto;
        argv[0] = ruta.substr(0, ruta.find('\n'));
        programa_ajeno_ = std::make_unique<ProcesoPrueba>(std::move(argv));
        std::string id;
        esperar_que([&] { return !(id = ventana_de(nombre)).empty(); }, 40s);
        return id;
    }

    // One dictation of `texto` into whatever has the focus; `leer` tells what the field holds. The
    // time from the release to `esperado` showing is kept under `nombre`.
    bool dictar(const std::string& nombre, const std::string& texto, const std::function<std::string()>& leer,
                const std::string& esperado, std::chrono::milliseconds plazo = 15s) {
        if (poner_antes_ && !poner_portapapeles(ANTES)) return false;
        dictado_.responder(texto);
        desde_ = largo_bitacora();
        const auto wav = voz("prueba de dictado");
        if (!pulsar_teclas({"Control_L", "Alt_L"})) return false;
        const bool empezado = esperar_bitacora("-> Empezar(Sosteniendo)", desde_, 5s).has_value();
        const bool hablado = empezado && reproducir_en_microfono(wav);
        const auto suelta = Reloj::now();
        if (!soltar_teclas({"Alt_L", "Control_L"}) || !hablado) return false;
        std::string visto;
        const bool llego = esperar_que([&] { return (visto = leer()) == esperado; }, plazo);
        if (llego) tiempos_[nombre].push_back(std::chrono::duration<double, std::milli>(Reloj::now() - suelta).count());
        ultimo_visto_ = visto;
        return llego;
    }

    // The check's verdict on the last dictation, once it is logged.
    std::string veredicto() {
        auto fin = esperar_bitacora("[verifica] ", desde_, 10s);
        if (!fin) return "";
        const std::string b = bitacora();
        return b.substr(*fin - 11, b.find('\n', *fin) - (*fin - 11));
    }

    void dictar_en_terminal(const std::string& nombre, std::vector<std::string> argv, bool en_una,
                            const std::string& veredicto_esperado);

    std::filesystem::path otros_;
    std::unique_ptr<ProcesoPrueba> programa_ajeno_;
    std::map<std::string, std::vector<double>> tiempos_;
    std::size_t desde_ = 0;
    std::string ultimo_visto_;
    bool poner_antes_ = true;  // each dictation starts with ANTES on the clipboard
};

// The field values the page's title carries.
std::string campo_de_pagina(const std::string& id_ventana, const std::string& campo) {
    const std::string nombre = ejecutar({"xdotool", "getwindowname", id_ventana}).texto;
    const auto a = nombre.find('{'), b = nombre.rfind('}');
    if (a == std::string::npos || b == std::string::npos) return "(sin título)";
    const json v = json::parse(nombre.substr(a, b - a + 1), nullptr, false);
    return v.is_object() ? v.value(campo, std::string("(sin campo)")) : "(título roto)";
}

}  // namespace

// Each field in turn (Tab moves on): the text arrives exactly and the old clipboard text comes back;
// in the field that drops pastes the rescue card shows.
#define NAVEGADOR(NOMBRE, ARGV)                                                                                   \
    do {                                                                                                          \
        ARRANCAR_O_SALIR();                                                                                       \
        const auto pagina = otros_ / "campos.html";                                                               \
        std::ofstream(pagina) << PAGINA;                                                                          \
        const std::string id = lanzar(ARGV, "^Campos");                                                           \
        ASSERT_FALSE(id.empty()) << NOMBRE << " no abrió la página";                                              \
        ASSERT_TRUE(activar(id));                                                                                 \
        ASSERT_TRUE(esperar_que([&] { return campo_de_pagina(id, "area") == ""; }, 10s));                         \
        std::this_thread::sleep_for(1s);                                                                          \
        for (const std::string campo : {"area", "linea", "editable"}) {                                           \
            if (campo != "area") {                                                                                \
                ASSERT_TRUE(ejecutar({"xdotool", "key", "Tab"}).codigo == 0);                                     \
            }                                                                                                     \
            for (int k = 0; k < vueltas(); ++k) {                                                                 \
                /* Emptied first: a browser shortens a long window title. */                                      \
                if (k > 0) {                                                                                      \
                    ASSERT_TRUE(ejecutar({"xdotool", "key", "ctrl+a", "BackSpace"}).codigo == 0);                 \
                    ASSERT_TRUE(esperar_que([&] { return campo_de_pagina(id, campo) == ""; }, 5s));               \
                }                                                                                                 \
                const std::string texto = "Dictado en " + campo + " número " + std::to_string(k);                 \
                EXPECT_TRUE(dictar(                                                                               \
                    std::string(NOMBRE) + " " + campo, texto, [&] { return campo_de_pagina(id, campo); }, texto)) \
                    << campo << ": " << ultimo_visto_ << "\n"                                                     \
                    << bitacora().substr(desde_);                                                                 \
                EXPECT_NE(veredicto().find("pegado presente"), std::string::npos) << bitacora().substr(desde_);   \
            }                                                                                                     \
        }                                                                                                         \
        EXPECT_TRUE(esperar_portapapeles(ANTES)) << leer_portapapeles();                                          \
        ASSERT_TRUE(ejecutar({"xdotool", "key", "Tab"}).codigo == 0);                                             \
        dictar(                                                                                                   \
            std::string(NOMBRE) + " sordo", "Esto no entra", [&] { return campo_de_pagina(id, "sordo"); },        \
            "Esto no entra", 0s);                                                                                 \
        EXPECT_NE(veredicto().find("AUSENTE -> rescate"), std::string::npos) << bitacora().substr(desde_);        \
        EXPECT_EQ(campo_de_pagina(id, "sordo"), "");                                                              \
        EXPECT_TRUE(esperar_que(rescate_visible, 5s))                                                             \
            << "no se mostró la tarjeta de rescate: " << ventanas_visibles("Sibra") << bitacora().substr(desde_); \
        EXPECT_TRUE(esperar_portapapeles("Esto no entra")) << leer_portapapeles();                                \
    } while (0)

TEST_F(Programas, Chromium) {
    NAVEGADOR("chromium", (std::vector<std::string>{
                              "chromium", "--no-sandbox", "--no-first-run", "--disable-gpu", "--password-store=basic",
                              "--user-data-dir=" + (otros_ / "chromium").string(), "file://" + pagina.string()}));
}

namespace {

// A Firefox profile that opens no first-run pages.
std::filesystem::path perfil_firefox(const std::filesystem::path& carpeta) {
    const auto perfil = carpeta / "firefox";
    std::filesystem::create_directories(perfil);
    std::ofstream(perfil / "user.js") << R"(user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionPolicyBypassNotification", true);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.shell.checkDefaultBrowser", false);
)";
    return perfil;
}

}  // namespace

TEST_F(Programas, Firefox) {
    const auto perfil = perfil_firefox(otros_);
    NAVEGADOR("firefox", (std::vector<std::string>{"firefox-esr", "--no-remote", "--new-instance", "--profile",
                                                   perfil.string(), "file://" + pagina.string()}));
}

// `cat` in raw mode writes every byte it gets, so a control character shows as itself; the terminal
// still echoes what it is given, which is what its accessible text shows. `argv` ends with the
// terminal's option for a command; `en_una` when it takes the command as one word.
void Programas::dictar_en_terminal(const std::string& nombre, std::vector<std::string> argv, bool en_una,
                                   const std::string& veredicto_esperado) {
    const auto archivo = otros_ / (nombre + ".txt");
    const std::string orden = "stty raw; exec cat > '" + archivo.string() + "'";
    if (en_una) {
        argv.push_back("sh -c \"" + orden + "\"");
    } else {
        for (const char* a : {"sh", "-c"}) argv.push_back(a);
        argv.push_back(orden);
    }
    const std::string id = lanzar(argv, "^Terminal " + nombre + "$");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(activar(id));
    ASSERT_TRUE(esperar_que([&] { return std::filesystem::exists(archivo); }, 10s));
    std::string acumulado;
    for (int k = 0; k < vueltas(); ++k) {
        const std::string texto = "En " + nombre + " " + std::to_string(k) + " ";
        acumulado += texto;
        EXPECT_TRUE(dictar(
            nombre, texto, [&] { return leer_todo_archivo(archivo); }, acumulado))
            << ultimo_visto_ << "\n"
            << bitacora().substr(desde_);
        EXPECT_NE(veredicto().find(veredicto_esperado), std::string::npos) << bitacora().substr(desde_);
    }
}

// xterm exposes no accessible text: known by its window class, it gets Shift+Insert with the text
// in PRIMARY too, and since nothing can confirm it, the rescue card shows as well.
TEST_F(Programas, Xterm) {
    ARRANCAR_O_SALIR();
    dictar_en_terminal("xterm", {"xterm", "-title", "Terminal xterm", "-e"}, false,
                       "terminal sin accesibilidad (XTerm) -> rescate");
    EXPECT_TRUE(esperar_que(rescate_visible, 5s)) << "no se mostró la tarjeta de rescate";
    // The text offered in PRIMARY for Shift+Insert is let go, although the rescue's copy cancelled the
    // restore of the clipboard.
    EXPECT_TRUE(esperar_sin_prisa([] {
        return ejecutar({"/usr/bin/xclip", "-selection", "primary", "-o"}).texto.empty();
    })) << ejecutar({"/usr/bin/xclip", "-selection", "primary", "-o"}).texto;
}

// lxterminal (VTE) has the terminal role: Ctrl+Shift+V, read back through accessibility.
TEST_F(Programas, Lxterminal) {
    ARRANCAR_O_SALIR();
    dictar_en_terminal("vte", {"lxterminal", "--no-remote", "-t", "Terminal vte", "-e"}, true,
                       "pegado presente (rol terminal, terminal)");
    EXPECT_TRUE(esperar_portapapeles(ANTES)) << leer_portapapeles();
}

// mousepad behaves as the GTK test window; its text is read through accessibility, as sibra reads it.
TEST_F(Programas, Mousepad) {
    ARRANCAR_O_SALIR();
    auto campo = crear_campo_enfocado_atspi();
    ASSERT_TRUE(campo.ok());
    const std::string id = lanzar({"mousepad", "--disable-server"}, "Mousepad$");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(activar(id));
    auto texto_de_mousepad = [&] {
        auto d = campo.valor()->consultar(true, 8000);
        return d && d->texto ? *d->texto : std::string("(ilegible)");
    };
    ASSERT_TRUE(esperar_que([&] { return texto_de_mousepad() == ""; }, 10s));
    std::string acumulado;
    for (int k = 0; k < vueltas(); ++k) {
        const std::string texto = "En mousepad " + std::to_string(k) + " ";
        acumulado += texto;
        EXPECT_TRUE(dictar("mousepad", texto, texto_de_mousepad, acumulado)) << ultimo_visto_ << "\n"
                                                                             << bitacora().substr(desde_);
        EXPECT_NE(veredicto().find("pegado presente"), std::string::npos) << bitacora().substr(desde_);
    }
    EXPECT_TRUE(esperar_portapapeles(ANTES)) << leer_portapapeles();
}

// The GTK test window, measured the same way, for comparison.
TEST_F(Programas, VentanaDePrueba) {
    ARRANCAR_O_SALIR();
    std::string acumulado;
    for (int k = 0; k < vueltas(); ++k) {
        const std::string texto = "En la ventana " + std::to_string(k) + " ";
        acumulado += texto;
        EXPECT_TRUE(dictar(
            "ventana de prueba", texto, [&] { return ventana_->contenido("entrada"); }, acumulado))
            << ultimo_visto_;
    }
}

// An image that a program offers only as image/png (2 MB, so it travels in INCR pieces) is on the
// clipboard again after a dictation, and the dictated text is not.
TEST_F(Programas, UnaImagenEnElPortapapelesVuelveTrasElDictado) {
    ARRANCAR_O_SALIR();
    std::string png = "\x89PNG\r\n\x1a\n";
    for (std::uint32_t x = 23; png.size() < 2'000'000;) png += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const auto imagen = otros_ / "imagen.png";
    std::ofstream(imagen, std::ios::binary) << png;
    ASSERT_EQ(
        ejecutar({"/usr/bin/xclip", "-selection", "clipboard", "-t", "image/png", "-i", imagen.string()}, false).codigo,
        0);
    ASSERT_TRUE(esperar_que([&] { return portapapeles_como("image/png") == png; }, 10s));
    poner_antes_ = false;
    const std::string texto = "Con una imagen en el portapapeles";
    EXPECT_TRUE(dictar(
        "con imagen", texto, [&] { return ventana_->contenido("entrada"); }, texto))
        << ultimo_visto_ << "\n"
        << bitacora().substr(desde_);
    EXPECT_TRUE(esperar_en_portapapeles("image/png", [&](const std::string& v) { return v == png; }))
        << portapapeles_como("image/png").size() << " bytes\n"
        << bitacora().substr(desde_);
    EXPECT_EQ(portapapeles_como("TARGETS").find("UTF8_STRING"), std::string::npos) << portapapeles_como("TARGETS");
}

// HTML copied in Firefox comes back as HTML after a dictation into another program.
TEST_F(Programas, ElHtmlCopiadoEnFirefoxVuelveComoHtml) {
    ARRANCAR_O_SALIR();
    const auto pagina = otros_ / "copiar.html";
    std::ofstream(pagina) << R"(<!doctype html><html><head><meta charset="utf-8"><title>Copiar</title></head>
<body><p id="p"><b>negrita</b> y <i>cursiva</i></p><script>
window.addEventListener('load', () => { const r = document.createRange(); r.selectNodeContents(document.getElementById('p'));
getSelection().removeAllRanges(); getSelection().addRange(r); document.title = 'Copiar listo'; });
</script></body></html>)";
    const auto perfil = perfil_firefox(otros_);
    const std::string id = lanzar(
        {"firefox-esr", "--no-remote", "--new-instance", "--profile", perfil.string(), "file://" + pagina.string()},
        "^Copiar listo");
    ASSERT_FALSE(id.empty()) << "firefox no abrió la página";
    auto html = [](const std::string& v) { return v.find("<b>negrita</b>") != std::string::npos; };
    ASSERT_TRUE(esperar_que(
        [&] {
            return activar(id) && ejecutar({"/usr/bin/xdotool", "key", "ctrl+c"}).codigo == 0 &&
                   html(portapapeles_como("text/html"));
        },
        20s))
        << portapapeles_como("TARGETS");
    ASSERT_TRUE(activar(ventana_de(std::string("^") + TITULO + "$")));
    poner_antes_ = false;
    const std::string texto = "Después de copiar en el navegador";
    EXPECT_TRUE(dictar(
        "tras firefox", texto, [&] { return ventana_->contenido("entrada"); }, texto))
        << ultimo_visto_ << "\n"
        << bitacora().substr(desde_);
    EXPECT_TRUE(esperar_en_portapapeles("text/html", html)) << portapapeles_como("text/html");
    EXPECT_EQ(portapapeles_como("UTF8_STRING"), "negrita y cursiva");
}

// A reply that holds ESC [201~ (the end of a bracketed paste) and a carriage return: the VTE terminal's
// `cat` gets neither, and the history keeps the same cleaned text.
TEST_F(Programas, LosCaracteresDeControlDeLaRespuestaNoSePegan) {
    ARRANCAR_O_SALIR();
    const auto archivo = otros_ / "control.txt";
    const std::string orden = "stty raw; exec cat > '" + archivo.string() + "'";
    const std::string id = lanzar(
        {"lxterminal", "--no-remote", "-t", "Terminal control", "-e", "sh -c \"" + orden + "\""}, "^Terminal control$");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(activar(id));
    ASSERT_TRUE(esperar_que([&] { return std::filesystem::exists(archivo); }, 10s));
    // The terminal turns the pasted line feed into the Enter key's CR: read back, both count as one.
    auto recibido = [&] {
        std::string s = leer_todo_archivo(archivo);
        std::replace(s.begin(), s.end(), '\r', '\n');
        return s;
    };
    EXPECT_TRUE(dictar("control", "uno\x1b[201~dos\rtres", recibido, "uno[201~dos\ntres")) << ultimo_visto_ << "\n"
                                                                                           << bitacora().substr(desde_);
    EXPECT_EQ(leer_todo_archivo(archivo).find('\x1b'), std::string::npos);
    EXPECT_EQ(ultimo_dictado().texto, "uno[201~dos\ntres");
}
