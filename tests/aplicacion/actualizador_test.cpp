#include "aplicacion/actualizador.hpp"

#include "apoyo/minisign_prueba.hpp"
#include "apoyo/servicio/descargas.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

namespace {

namespace fs = std::filesystem;
using Lineas = std::vector<std::string>;

// Answers every question at once, as told, and keeps what was asked.
class DialogosGrabados final : public Dialogos {
public:
    bool aceptar = true;
    std::vector<Pregunta> preguntas;
    void preguntar(const Pregunta& p, std::function<void(bool)> respuesta) override {
        preguntas.push_back(p);
        respuesta(aceptar);
    }
};

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string manifiesto(const std::string& version, const std::string& url, const std::string& firma) {
    nlohmann::json entrada = {{"url", url}};
    if (!firma.empty()) entrada["signature"] = firma;
    return nlohmann::json{
        {"version", version},
        {"notes", "notas"},
        {"pub_date", "2026-01-01T00:00:00Z"},
        {"platforms",
         {{"windows-x86_64", {{"url", "https://x/y.exe"}, {"signature", "z"}}}, {"linux-x86_64", entrada}}}}
        .dump();
}

// The check, the prompt and the install against the test back end, with real signatures, the real
// HTTP client and the real replacement of an executable in a private folder. The restart is only
// counted.
class ActualizadorPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(servicio_.arrancar());
        std::random_device azar;
        carpeta_ = fs::temp_directory_path() / ("sibra-act-" + std::to_string(azar()) + std::to_string(azar()));
        fs::create_directories(carpeta_);
        ejecutable_ = carpeta_ / "sibra";
        std::ofstream(ejecutable_) << "version vieja";
        fs::permissions(ejecutable_, fs::perms::owner_all);
        opciones_.url_manifiesto = servicio_.url() + "/descargas/latest.json";
        opciones_.clave_publica = claves_.clave_base64();
        opciones_.version_actual = "1.0.5";
        opciones_.ejecutable = ejecutable_;
    }
    void TearDown() override { fs::remove_all(carpeta_); }

    // Runs one whole check; returns the log lines.
    Lineas comprobar() {
        auto servicios = std::make_shared<ServiciosActualizacion>();
        auto opciones = opciones_;
        servicios->actualizador = [this, opciones]() -> Resultado<std::shared_ptr<Actualizador>> {
            return std::make_shared<Actualizador>(opciones, *http_, *firmas_);
        };
        servicios->dialogos = dialogos_;
        servicios->registrar = [this](const std::string& l) { lineas_.push_back(l); };
        servicios->lanzar = [](std::function<void()> tarea) { tarea(); };
        servicios->reiniciar = [this] { ++reinicios_; };
        comprobar_actualizacion(servicios);
        return lineas_;
    }
    bool instalado() { return leer(ejecutable_) != "version vieja"; }
    std::size_t archivos_en_carpeta() {
        return std::size_t(std::distance(fs::directory_iterator(carpeta_), fs::directory_iterator()));
    }

    ServicioPruebas servicio_;
    ClavesMinisign claves_;
    std::unique_ptr<FabricaHttp> http_ = crear_fabrica_http();
    std::unique_ptr<Firmas> firmas_ = crear_firmas();
    std::shared_ptr<DialogosGrabados> dialogos_ = std::make_shared<DialogosGrabados>();
    OpcionesActualizador opciones_;
    fs::path carpeta_, ejecutable_;
    Lineas lineas_;
    int reinicios_ = 0;
};

TEST_F(ActualizadorPrueba, UnaVersionNuevaBienFirmadaSeOfreceSeInstalaYReinicia) {
    const std::string paquete = "#!/bin/sh\necho version nueva\n";
    publicar_manifiesto(servicio_, manifiesto("1.0.6", publicar_paquete(servicio_, "sibra-1.0.6", paquete),
                                              a_base64(claves_.firmar(paquete))));
    // A process still running the old file keeps reading the old bytes: the file is replaced, not rewritten.
    std::ifstream abierto(ejecutable_, std::ios::binary);
    struct stat antes{};
    ASSERT_EQ(stat(ejecutable_.c_str(), &antes), 0);

    EXPECT_EQ(comprobar(), (Lineas{"[actualizador] hay 1.0.6; se pregunta", "[actualizador] instalada; reinicio"}));
    ASSERT_EQ(dialogos_->preguntas.size(), 1u);
    const auto& p = dialogos_->preguntas[0];
    EXPECT_EQ(p.titulo, "Actualización de Sibra");
    EXPECT_EQ(p.texto,
              "Hay una versión nueva de Sibra (1.0.6).\n\nSe descarga y se instala sola; tardará menos de un minuto.");
    EXPECT_EQ(p.aceptar, "Actualizar ahora");
    EXPECT_EQ(p.rechazar, "Más tarde");
    EXPECT_EQ(servicio_.cuenta_de("/descargas/sibra-1.0.6"), 1);

    EXPECT_EQ(leer(ejecutable_), paquete);
    struct stat despues{};
    ASSERT_EQ(stat(ejecutable_.c_str(), &despues), 0);
    EXPECT_EQ(despues.st_mode & 0777, 0755u);
    EXPECT_NE(despues.st_ino, antes.st_ino);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(abierto), std::istreambuf_iterator<char>()), "version vieja");
    EXPECT_EQ(archivos_en_carpeta(), 1u) << "sin restos del archivo temporal";
    EXPECT_EQ(reinicios_, 1);
}

TEST_F(ActualizadorPrueba, MasTardeSoloDejaSuLineaYNoDescargaNada) {
    const std::string paquete = "nuevo";
    publicar_manifiesto(servicio_,
                        manifiesto("2.0.0", publicar_paquete(servicio_, "p", paquete), claves_.firmar(paquete, true)));
    dialogos_->aceptar = false;
    EXPECT_EQ(comprobar(),
              (Lineas{"[actualizador] hay 2.0.0; se pregunta", "[actualizador] el usuario dijo mas tarde"}));
    EXPECT_FALSE(instalado());
    EXPECT_EQ(servicio_.cuenta_de("/descargas/p"), 0);
    EXPECT_EQ(reinicios_, 0);
}

TEST_F(ActualizadorPrueba, NadaSeInstalaSinUnPaqueteNuevoFirmadoConLaClaveConfigurada) {
    const std::string paquete = "paquete bueno";
    ClavesMinisign otras;
    // One byte over the cap: refused while it arrives, before anything is written.
    const std::string enorme(RESPUESTA_HTTP_MAXIMA + 1, 'x');
    struct Caso {
        const char* nombre;
        std::function<void(ServicioPruebas&)> preparar;
        Lineas lineas;
    } casos[] = {
        {"sin novedad (204)", [](ServicioPruebas&) {}, {}},
        {"misma versión",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s, manifiesto("1.0.5", publicar_paquete(s, "a", paquete), claves_.firmar(paquete)));
         },
         {}},
        {"versión anterior",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s, manifiesto("1.0.4", publicar_paquete(s, "a", paquete), claves_.firmar(paquete)));
         },
         {}},
        {"versión previa de la actual",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s,
                                 manifiesto("1.0.5-rc.1", publicar_paquete(s, "a", paquete), claves_.firmar(paquete)));
         },
         {}},
        {"manifiesto sin firma",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s, manifiesto("1.0.6", publicar_paquete(s, "a", paquete), ""));
         },
         {"[actualizador] no se pudo comprobar: el paquete no está firmado"}},
        {"paquete cambiado",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s,
                                 manifiesto("1.0.6", publicar_paquete(s, "a", paquete + "!"), claves_.firmar(paquete)));
         },
         {"[actualizador] hay 1.0.6; se pregunta",
          "[actualizador] fallo al instalar: la firma del paquete no es válida"}},
        {"firmado con otra clave",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s, manifiesto("1.0.6", publicar_paquete(s, "a", paquete), otras.firmar(paquete)));
         },
         {"[actualizador] hay 1.0.6; se pregunta",
          "[actualizador] fallo al instalar: la firma del paquete es de otra clave"}},
        {"paquete por http fuera de esta máquina",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s, manifiesto("1.0.6", "http://192.0.2.1/sibra", claves_.firmar(paquete)));
         },
         {"[actualizador] no se pudo comprobar: la dirección del paquete no es https"}},
        {"paquete que no existe",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s, manifiesto("1.0.6", s.url() + "/descargas/ninguno", claves_.firmar(paquete)));
         },
         {"[actualizador] hay 1.0.6; se pregunta", "[actualizador] fallo al instalar: el servidor respondió 404"}},
        {"paquete de más de 16 MiB",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(s, manifiesto("1.0.6", publicar_paquete(s, "g", enorme), claves_.firmar(enorme)));
         },
         {"[actualizador] hay 1.0.6; se pregunta",
          "[actualizador] fallo al instalar: la respuesta del servidor es demasiado grande"}},
        {"sin entrada para esta plataforma",
         [&](ServicioPruebas& s) {
             publicar_manifiesto(
                 s, R"({"version":"1.0.6","platforms":{"windows-x86_64":{"url":"https://a/b","signature":"c"}}})");
         },
         {"[actualizador] no se pudo comprobar: el manifiesto no trae paquete para linux-x86_64"}},
        {"manifiesto roto",
         [&](ServicioPruebas& s) { publicar_manifiesto(s, "{no es json"); },
         {"[actualizador] no se pudo comprobar: el manifiesto no se puede leer"}},
        {"versión que no es semántica",
         [&](ServicioPruebas& s) { publicar_manifiesto(s, manifiesto("1.0.6\nfalsa", "https://a/b", "c")); },
         {"[actualizador] no se pudo comprobar: la versión del manifiesto no es válida"}},
        {"error del servidor",
         [&](ServicioPruebas& s) { s.guionizar("/descargas/latest.json", {500, "fallo", "text/plain", {}}); },
         {"[actualizador] no se pudo comprobar: el servidor respondió 500"}},
    };
    for (auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        lineas_.clear();
        dialogos_->preguntas.clear();
        ServicioPruebas s;
        ASSERT_TRUE(s.arrancar());
        opciones_.url_manifiesto = s.url() + "/descargas/latest.json";
        c.preparar(s);
        EXPECT_EQ(comprobar(), c.lineas);
        // Only a strictly newer version with a package to fetch is offered.
        const bool ofrecida = !c.lineas.empty() && c.lineas[0] == "[actualizador] hay 1.0.6; se pregunta";
        EXPECT_EQ(dialogos_->preguntas.size(), ofrecida ? 1u : 0u);
        EXPECT_EQ(s.cuenta_de("/descargas/latest.json"), 1);
        EXPECT_FALSE(instalado());
        EXPECT_EQ(reinicios_, 0);
        EXPECT_EQ(archivos_en_carpeta(), 1u) << "sin restos";
    }
}

TEST_F(ActualizadorPrueba, SinServidorOConDireccionHttpLaComprobacionFalla) {
    servicio_.parar();
    auto lineas = comprobar();
    ASSERT_EQ(lineas.size(), 1u);
    const std::string prefijo = "[actualizador] no se pudo comprobar: ";
    EXPECT_EQ(lineas[0].rfind(prefijo, 0), 0u);
    EXPECT_GT(lineas[0].size(), prefijo.size());

    lineas_.clear();
    opciones_.url_manifiesto = "http://192.0.2.1/descargas/latest.json";
    EXPECT_EQ(comprobar(),
              (Lineas{"[actualizador] no se pudo comprobar: la dirección de las actualizaciones no es https"}));
    EXPECT_TRUE(dialogos_->preguntas.empty());
}

TEST(Versiones, PrecedenciaSemantica) {
    struct Caso {
        const char* a;
        const char* b;
        std::optional<int> r;
    } casos[] = {
        {"1.0.6", "1.0.5", 1},
        {"1.0.5", "1.0.5", 0},
        {"1.0.4", "1.0.5", -1},
        // clang-format off
        {"1.10.0", "1.9.9", 1},        {"2.0.0", "1.99.99", 1},      {"1.0.5-rc.1", "1.0.5", -1},
        {"1.0.5", "1.0.5-rc.1", 1},    {"1.0.5-rc.2", "1.0.5-rc.10", -1}, {"1.0.5-alpha", "1.0.5-1", 1},
        {"1.0.5-a.b", "1.0.5-a", 1},   {"1.0.5+build7", "1.0.5", 0}, {"1.0", "1.0.5", std::nullopt},
        {"v1.0.6", "1.0.5", std::nullopt}, {"1.0.x", "1.0.5", std::nullopt}, {"", "1.0.5", std::nullopt},
        {"1.0.6-", "1.0.5", std::nullopt}, {"99999999999999999999.0.0", "1.0.5", std::nullopt},
    };
    // clang-format on
    for (const auto& c : casos) EXPECT_EQ(comparar_versiones(c.a, c.b), c.r) << c.a << " vs " << c.b;
}

TEST(Direcciones, HttpsOLaMaquinaPropia) {
    for (const char* si : {"https://telmora.app/descargas/latest.json", "HTTPS://X/y", "http://127.0.0.1:8080/a",
                           "http://localhost/a", "http://[::1]:9/a"})
        EXPECT_TRUE(direccion_segura(si)) << si;
    for (const char* no : {"http://telmora.app/a", "http://127.0.0.1.evil.test/a", "http://127.0.0.1@evil.test/a",
                           "ftp://127.0.0.1/a", "file:///etc/passwd", "https://", "", "//127.0.0.1/a"})
        EXPECT_FALSE(direccion_segura(no)) << no;
}

}  // namespace
