#include "aplicacion/bandeja.hpp"

#include "apoyo/escritorio/escritorio_prueba.hpp"
#include "datos/ajustes.hpp"
#include "datos/historial.hpp"
#include "plataforma/autoarranque.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/inspeccion.hpp"
#include "plataforma/linux/portapapeles_x11.hpp"
#include "plataforma/portapapeles.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Tipo = EntradaMenu::Tipo;

// A tray with the real icon and model, the real start-with-system entry and settings file, in private
// folders; the history is a list the test changes.
class BandejaPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        preparar_plataforma();
        // GTK started by the host, as in the program: this thread becomes the UI thread.
        ASSERT_TRUE(pruebas::anfitrion_real()) << "hace falta un display";
        auto portapapeles = crear_portapapeles_x11();
        ASSERT_TRUE(portapapeles.ok()) << portapapeles.error();
        portapapeles_ = std::move(*portapapeles);
        std::random_device azar;
        raiz_ = fs::temp_directory_path() / ("sibra-bandeja-" + std::to_string(azar()) + std::to_string(azar()));
        fs::create_directories(raiz_ / "rt");
        fs::permissions(raiz_ / "rt", fs::perms::owner_all);
        setenv("APPDATA", raiz_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (raiz_ / "config").c_str(), 1);

        ServiciosBandeja s;
        s.autoarranque = crear_autoarranque("/usr/bin/sibra");
        autoarranque_ = s.autoarranque;
        s.recientes = [](std::size_t limite) { return dictados_recientes(limite); };
        s.copiar = [this](const std::string& t) { (void)portapapeles_->escribir(t); };
        s.guardar_ajustes = [](const json& parche) { return guardar_ajustes(parche); };
        s.mostrar_principal = [this] { ++mostrada_; };
        s.salir = [this] { ++salidas_; };
        bandeja_ = std::make_unique<Bandeja>(std::move(s));

        std::vector<std::uint8_t> icono(32 * 32 * 4, 0xff);
        auto creado = crear_icono_bandeja({"sibra", "Sibra", icono, 32}, bandeja_->menu_bandeja(),
                                          [this](const std::string& id) { bandeja_->al_elegir(id); });
        ASSERT_TRUE(creado.ok()) << creado.error();
        bandeja_->poner_icono(std::move(*creado));
    }
    void TearDown() override {
        bandeja_.reset();
        std::error_code ec;
        fs::remove_all(raiz_, ec);
    }

    // A dictation stored the way the engine stores it, in the real database file.
    void dictar(const std::string& texto) {
        auto base = abrir_historial();
        ASSERT_TRUE(base.ok()) << base.error();
        ASSERT_TRUE(guardar_dictado(*base, texto, 1, "gedit", "título", "/usr/bin/gedit").ok());
    }
    std::vector<EntradaMenu> menu() { return inspeccionar(*bandeja_->icono())->menu(); }
    std::vector<std::string> ids() {
        std::vector<std::string> salida;
        for (const auto& e : menu()) salida.push_back(e.tipo == Tipo::Separador ? "---" : e.id);
        return salida;
    }

    fs::path raiz_;
    std::unique_ptr<Portapapeles> portapapeles_;
    int mostrada_ = 0, salidas_ = 0;
    std::shared_ptr<Autoarranque> autoarranque_;
    std::unique_ptr<Bandeja> bandeja_;
};

TEST_F(BandejaPrueba, ElMenuSigueAlHistorialYSeRehaceDesdeOtroHilo) {
    EXPECT_EQ(ids(), (std::vector<std::string>{"abrir", "---", "arranque", "---", "salir"}));
    auto m = menu();
    EXPECT_EQ(m[0].texto, "Abrir Sibra");
    EXPECT_EQ(m[2], (EntradaMenu{Tipo::Casilla, "arranque", "Arrancar con Windows", true, false}));
    EXPECT_EQ(m[4].texto, "Salir");

    const std::string de46(46, 'a'), de47 = std::string(45, 'b') + "cd";
    std::string acentos;
    for (int i = 0; i < 40; ++i) acentos += "á";
    dictar("uno_dos\nlínea");
    dictar(de46);
    dictar(de47);
    dictar(acentos);
    // The engine rebuilds from its own thread while the UI thread runs the loop.
    std::atomic<bool> listo{false};
    std::thread motor([&] {
        bandeja_->refrescar();
        listo = true;
    });
    while (!listo) g_main_context_iteration(nullptr, FALSE);
    motor.join();

    EXPECT_EQ(ids(), (std::vector<std::string>{"abrir", "---", "titulo-rec", "rec-0", "rec-1", "rec-2", "---",
                                               "arranque", "---", "salir"}));
    m = menu();
    EXPECT_EQ(m[2], (EntradaMenu{Tipo::Elemento, "titulo-rec", "Copiar un dictado reciente", false, false}));
    EXPECT_EQ(m[3].texto, acentos) << "40 letras acentuadas caben enteras";
    EXPECT_EQ(m[4].texto, std::string(45, 'b') + "…");
    EXPECT_EQ(m[5].texto, de46);
    EXPECT_FALSE(inspeccionar(*bandeja_->icono())->elegir("titulo-rec"));
}

TEST_F(BandejaPrueba, LosElementosHacenLoSuyo) {
    dictar("tercero");
    dictar("segundo_");
    dictar("primero");
    // On the UI thread the rebuild runs at once, with no loop turning.
    bandeja_->refrescar();
    EXPECT_EQ(menu()[4].texto, "segundo_") << "el guion bajo llega tal cual";

    // The index is resolved against the history at the moment of the click.
    dictar("nuevo");
    ASSERT_TRUE(inspeccionar(*bandeja_->icono())->elegir("rec-1"));
    EXPECT_EQ(portapapeles_->leer().valor_o("?"), "primero");
    struct Caso {
        const char* id;
        const char* copia;  // nullptr: nothing is copied
        // clang-format off
    } casos[] = {{"rec-2", "segundo_"}, {"rec-", "nuevo"}, {"rec-x", "nuevo"}, {"rec--1", "nuevo"},
                 {"rec-99999999999999999999", "nuevo"}, {"rec-+1", "primero"}, {"rec-007", nullptr},
                 {"rec-3", nullptr}, {"otro", nullptr}};
    // clang-format on
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(portapapeles_->escribir("antes").ok());
        bandeja_->al_elegir(c.id);
        EXPECT_EQ(portapapeles_->leer().valor_o("?"), c.copia ? c.copia : "antes");
    }

    ASSERT_TRUE(inspeccionar(*bandeja_->icono())->elegir("abrir"));
    EXPECT_EQ(mostrada_, 1);
    ASSERT_TRUE(inspeccionar(*bandeja_->icono())->elegir("salir"));
    EXPECT_EQ(salidas_, 1);
}

TEST_F(BandejaPrueba, ArrancarConElSistemaCambiaLaEntradaElAjusteYLaMarca) {
    auto entrada = raiz_ / "config" / "autostart" / "app.telmora.escritorio.desktop";
    ASSERT_TRUE(inspeccionar(*bandeja_->icono())->elegir("arranque"));
    EXPECT_TRUE(fs::exists(entrada));
    EXPECT_EQ(leer_ajustes()["arranque"], true);
    EXPECT_TRUE(menu()[2].marcada);

    ASSERT_TRUE(inspeccionar(*bandeja_->icono())->elegir("arranque"));
    EXPECT_FALSE(fs::exists(entrada));
    EXPECT_EQ(leer_ajustes()["arranque"], false);
    EXPECT_FALSE(menu()[2].marcada);
}

}  // namespace

namespace {

TEST(DictadosRecientes, SinBaseLegibleLaListaEstaVacia) {
    std::random_device azar;
    auto raiz = fs::temp_directory_path() / ("sibra-recientes-" + std::to_string(azar()) + std::to_string(azar()));
    fs::create_directories(raiz / "app.telmora.escritorio");
    setenv("APPDATA", raiz.c_str(), 1);
    std::ofstream(raiz / "app.telmora.escritorio" / "historial.sqlite") << "esto no es una base de datos";
    EXPECT_TRUE(dictados_recientes().empty());
    unsetenv("APPDATA");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(dictados_recientes().empty()) << "sin carpeta";
    fs::remove_all(raiz);
}

}  // namespace
