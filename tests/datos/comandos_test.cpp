#include "datos/comandos.hpp"

#include "carpeta_prueba.hpp"
#include "datos/iconos.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/navegador.hpp"

#include <gtest/gtest.h>

#include <future>

namespace {

class IconosFijos final : public IconosPrograma {
public:
    std::optional<std::string> png_de_programa(const std::string& ruta) override {
        pedidas.push_back(ruta);
        if (ruta.find("sin_icono") != std::string::npos) return std::nullopt;
        return std::string("\x89PNG\r\n", 6);
    }
    std::vector<std::string> pedidas;
};

class NavegadorAnotado final : public Navegador {
public:
    std::optional<int> abrir(const std::string& url) override {
        abiertas.push_back(url);
        if (falla) return 2;
        return std::nullopt;
    }
    std::vector<std::string> abiertas;
    bool falla = false;
};

struct Respuesta {
    bool llego = false;
    bool ok = false;
    std::string texto;
};

Respuesta llamar(const EntornoComandos& e, const std::string& c, const json& args, bool* manejado = nullptr) {
    Respuesta r;
    bool m = despachar_comando(e, c, args, [&](Resultado<std::string> x) {
        r.llego = true;
        r.ok = x.ok();
        r.texto = x.ok() ? x.valor() : x.error();
    });
    if (manejado) *manejado = m;
    return r;
}

TEST(Comandos, NombresExactos) {
    EntornoComandos e;
    for (const char* n : {"Cuenta", "cuenta ", "", "comando_nuevo"}) {
        bool manejado = true;
        auto r = llamar(e, n, json::object(), &manejado);
        EXPECT_FALSE(manejado) << n;
        EXPECT_FALSE(r.llego) << n;
    }
}

TEST(Comandos, ArgumentosFaltantesODeOtroTipoNoEjecutanElCuerpo) {
    int entradas = 0;
    EntornoComandos e;
    e.cuenta.entrar = [&](const std::string&, const std::string&) -> Resultado<json> {
        ++entradas;
        return json();
    };
    struct Caso {
        const char* comando;
        json args;
        const char* clave;
        const char* problema;
    } casos[] = {
        {"entrar", {{"correo", "a@b.c"}}, "contrasena", "falta"},
        {"entrar", {{"correo", 3}, {"contrasena", "x"}}, "correo", "debe ser un texto"},
        {"entrar", json(), "correo", "falta"},
        {"crear_cuenta", {{"correo", "a"}, {"contrasena", "b"}}, "nombre", "falta"},
        {"historial_buscar", {{"texto", ""}, {"limite", 300.5}}, "limite", "debe ser un número entero"},
        {"historial_buscar", {{"texto", ""}, {"limite", "300"}}, "limite", "debe ser un número entero"},
        {"historial_buscar",
         {{"texto", ""}, {"limite", 18446744073709551615ull}},
         "limite",
         "debe ser un número entero"},
        {"historial_buscar", {{"texto", nullptr}, {"limite", 1}}, "texto", "debe ser un texto"},
        {"diccionario_anadir", json::object(), "palabra", "falta"},
        {"diccionario_borrar", {{"palabra", false}}, "palabra", "debe ser un texto"},
        {"ajustes_guardar", {{"otra", 1}}, "nuevas", "falta"},
        {"abrir_web", json::object(), "ruta", "falta"},
        {"icono_programa", {{"ruta", 5}}, "ruta", "debe ser un texto"},
    };
    for (const auto& c : casos) {
        auto r = llamar(e, c.comando, c.args);
        ASSERT_TRUE(r.llego) << c.comando;
        EXPECT_FALSE(r.ok) << c.comando;
        EXPECT_EQ(r.texto, error_argumento(c.comando, c.clave, c.problema)) << c.args.dump();
    }
    EXPECT_EQ(entradas, 0);
    // The text names the argument and the command.
    EXPECT_EQ(error_argumento("entrar", "contrasena", "falta"), "argumento contrasena del comando entrar: falta");
}

TEST(Comandos, CuerposDeLaCuentaYEntradaConGoogleAparte) {
    EntornoComandos e;
    EXPECT_EQ(llamar(e, "cuenta", json::object()).texto, "la cuenta no está disponible");
    auto r = llamar(e, "cerrar_sesion", json::object());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.texto, "null");
    e.cuenta.crear_cuenta = [](const std::string& n, const std::string& c, const std::string& p) -> Resultado<json> {
        return json(n == "Ana" && c == "a@b.c" && p == "x");
    };
    r = llamar(e, "crear_cuenta", {{"nombre", "Ana"}, {"correo", "a@b.c"}, {"contrasena", "x"}, {"sobra", 1}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.texto, "true");

    std::promise<void> soltar;
    std::shared_future<void> soltada = soltar.get_future().share();
    e.cuenta.entrar_google = [soltada]() -> Resultado<json> {
        soltada.wait();
        return fallo("no se pudo entrar");
    };
    std::promise<Respuesta> respuesta;
    bool manejado = despachar_comando(e, "entrar_google", json::object(), [&](Resultado<std::string> x) {
        respuesta.set_value({true, x.ok(), x.ok() ? x.valor() : x.error()});
    });
    EXPECT_TRUE(manejado);  // returned while the body still waits
    soltar.set_value();
    auto g = respuesta.get_future().get();
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.texto, "no se pudo entrar");

    e.cuenta.entrar_google = []() -> Resultado<json> { throw std::runtime_error("roto"); };
    std::promise<Respuesta> anormal;
    despachar_comando(e, "entrar_google", json::object(), [&](Resultado<std::string> x) {
        anormal.set_value({true, x.ok(), x.ok() ? x.valor() : x.error()});
    });
    auto a = anormal.get_future().get();
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.texto.find("roto"), std::string::npos);
}

TEST(Comandos, IconoDeProgramaNuncaFalla) {
    IconosFijos iconos;
    EntornoComandos e;
    e.iconos = &iconos;
    auto r = llamar(e, "icono_programa", {{"ruta", "/usr/bin/programa"}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.texto, "\"data:image/png;base64,iVBORw0K\"") << r.texto;
    EXPECT_EQ(llamar(e, "icono_programa", {{"ruta", ""}}).texto, "null");
    EXPECT_EQ(llamar(e, "icono_programa", {{"ruta", "/sin_icono"}}).texto, "null");
    // 127 UTF-16 units are looked up, 128 are not ("ñ" is one unit, two bytes).
    std::string r127 = "/" + std::string(63, 'a');
    for (int i = 0; i < 63; ++i) r127 += "ñ";
    ASSERT_EQ(r127.size(), 1u + 63 + 126);
    iconos.pedidas.clear();
    EXPECT_NE(llamar(e, "icono_programa", {{"ruta", r127}}).texto, "null");
    EXPECT_EQ(llamar(e, "icono_programa", {{"ruta", r127 + "b"}}).texto, "null");
    EXPECT_EQ(iconos.pedidas.size(), 1u);
    // An emoji takes two units: 126 + 2 = 128.
    std::string emoji = std::string(126, 'a') + "\xF0\x9F\x98\x80";
    EXPECT_EQ(llamar(e, "icono_programa", {{"ruta", emoji}}).texto, "null");
}

TEST(Comandos, AbrirWebSoloDelSitio) {
    NavegadorAnotado navegador;
    EntornoComandos e;
    e.navegador = &navegador;
    e.sitio_web = "https://telmora.app/";
    struct Caso {
        const char* ruta;
        bool abre;
    } casos[] = {
        {"https://telmora.app/privacidad/", true},
        {"https://telmora.app/", true},
        {"HTTPS://TELMORA.APP/privacidad/", false},
        {"http://telmora.app/privacidad/", false},
        {"https://telmora.app.otro.com/", false},
        {"https://telmora.app/../otro", true},  // the prefix holds, byte for byte
        {"https://otro.com/", false},
        {"https://telmora.app", false},
    };
    for (const auto& c : casos) {
        navegador.abiertas.clear();
        auto r = llamar(e, "abrir_web", {{"ruta", c.ruta}});
        EXPECT_EQ(r.ok, c.abre) << c.ruta;
        if (c.abre) {
            EXPECT_EQ(r.texto, "null");
            EXPECT_EQ(navegador.abiertas, std::vector<std::string>{c.ruta});
        } else {
            EXPECT_EQ(r.texto, "solo páginas de telmora.app") << c.ruta;
            EXPECT_TRUE(navegador.abiertas.empty());
        }
    }
    navegador.falla = true;
    auto r = llamar(e, "abrir_web", {{"ruta", "https://telmora.app/x"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texto, "no se pudo abrir el navegador (codigo 2)");
}

TEST(Comandos, DatosSinCarpetaYConCarpeta) {
    EntornoComandos e;
    {
        CarpetaPrueba carpeta;
        auto r = llamar(e, "ajustes_guardar", {{"nuevas", nullptr}});
        EXPECT_TRUE(r.ok) << r.texto;
        EXPECT_EQ(r.texto, "null");
        r = llamar(e, "diccionario_anadir", {{"palabra", "Sibra"}});
        EXPECT_EQ(r.texto, "true");
        r = llamar(e, "diccionario_listar", json::object());
        EXPECT_EQ(r.texto, "[\"Sibra\"]");
        r = llamar(e, "historial_buscar", {{"texto", ""}, {"limite", 300}});
        EXPECT_TRUE(r.ok) << r.texto;
        EXPECT_EQ(r.texto, "[]");
        EXPECT_TRUE(llamar(e, "estadisticas", json::object()).ok);
        EXPECT_NE(llamar(e, "ajustes_leer", json::object()).texto.find("\"tamano_isla\""), std::string::npos);
    }
    sin_carpeta_usuario();
    auto r = llamar(e, "diccionario_listar", json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texto, "no se encontró la carpeta de configuración");
    EXPECT_TRUE(llamar(e, "ajustes_leer", json::object()).ok);
}

}  // namespace
