// The whole program under wine, where no WebView2 runtime exists: the start fails on the error path,
// with its message (on the standard error, in the log and in a message box) and exit code, instead of
// crashing; a second launch only hands its request over. A test build started with the views that load
// nothing runs whole, docks its tray icon, and leaves when its tray says so, taking the icon with it.
#include "apoyo_windows.hpp"
#include "escritorio/escritorio_prueba.hpp"
#include "plataforma/inspeccion.hpp"
#include "plataforma/instancia.hpp"

#include <gtest/gtest.h>

namespace {

// A program without a console: the fatal text reaches the user in a message box, and the log keeps it.
TEST(SibraExe, SinVentanaWebTerminaConSuMensajeEnUnAvisoYEnLaBitacora) {
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "sin pantalla X";
    CarpetaJose perfil;
    const fs::path appdata = perfil.raiz() / "AppData" / "Roaming";
    Variable carpeta(L"APPDATA", appdata.c_str());
    const fs::path salida = perfil.raiz() / "salida.txt";
    Hijo sibra(SIBRA_EJECUTABLE, entre_comillas(SIBRA_EJECUTABLE), salida);
    ASSERT_TRUE(sibra.empezado());
    const auto aviso = cerrar_aviso_de(sibra.pid(), 60000);
    ASSERT_TRUE(aviso) << "no apareció ningún aviso: " << leer_todo(salida);
    EXPECT_EQ(sibra.esperar(30000), 101u);
    std::string texto = leer_todo(salida);
    ASSERT_NE(texto.find("no se pudo arrancar Sibra: "), std::string::npos) << texto;
    EXPECT_NE(texto.find("no está disponible"), std::string::npos) << texto;
    // With the DLL search narrowed to the program's folder and System32, the loader beside it still
    // loads: what is missing is the runtime itself.
    if (SIBRA_VISTA_WEBVIEW2) {
        EXPECT_NE(texto.find("el runtime de WebView2 no está disponible"), std::string::npos) << texto;
    }
    texto = texto.substr(0, texto.find_first_of("\r\n"));
    EXPECT_EQ(aviso->titulo, L"Sibra");
    EXPECT_EQ(utf8(fs::path(aviso->texto)), texto);
    const std::string bitacora = leer_todo(appdata / "app.telmora.escritorio" / "bitacora.log");
    EXPECT_NE(bitacora.find("[arranque] " + texto), std::string::npos) << bitacora;
    // It let go of the single instance on the way out: this process can take it now.
    auto reclamo = reclamar_instancia("mostrar");
    ASSERT_TRUE(reclamo.ok()) << reclamo.error();
    EXPECT_TRUE(reclamo->primaria);
}

TEST(SibraExe, ConLaVistaDePruebaArrancaEscribeSuLineaYSaleAlPedirlo) {
    if (!SIBRA_PRUEBAS_PROGRAMA)
        GTEST_SKIP() << "sin -DSIBRA_AJUSTES_DE_PRUEBA=ON el programa no tiene vista de prueba";
    if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) GTEST_SKIP() << "sin pantalla X";
    const EntornoVistaPrueba entorno;
    const CarpetaJose& perfil = entorno.perfil();
    const fs::path& appdata = entorno.appdata();
    const fs::path salida = perfil.raiz() / "salida.txt";
    Hijo sibra(SIBRA_EJECUTABLE, entre_comillas(SIBRA_EJECUTABLE), salida);
    ASSERT_TRUE(sibra.empezado());
    const fs::path bitacora = appdata / "app.telmora.escritorio" / "bitacora.log";
    EXPECT_TRUE(
        esperar_hasta([&] { return leer_todo(bitacora).find("[arranque] Sibra 1.0.5") != std::string::npos; }, 60000))
        << leer_todo(bitacora) << leer_todo(salida);
    EXPECT_FALSE(sibra.esperar(0)) << "terminó: " << leer_todo(salida);
    bool hay_trayer = true;
    const bool acoplado = esperar_acople_en_trayer(&hay_trayer).has_value();
    EXPECT_TRUE(acoplado || !hay_trayer) << "el icono de la bandeja no se acopló";
    // A second launch is answered by the running one, and the tray's "Salir" ends it cleanly, taking its
    // icon out of the tray first.
    auto mostrar = pedir_a_instancia("mostrar");
    ASSERT_TRUE(mostrar.ok()) << mostrar.error();
    EXPECT_EQ(*mostrar, "ok");
    auto salir = pedir_a_instancia("menu salir");
    ASSERT_TRUE(salir.ok()) << salir.error();
    EXPECT_EQ(sibra.esperar(30000), 0u) << leer_todo(salida);
    EXPECT_EQ(leer_todo(salida).find("no se pudo arrancar"), std::string::npos) << leer_todo(salida);
    if (acoplado) {
        EXPECT_TRUE(esperar_sin_acople_en_trayer(10000)) << "tras Salir queda un icono en la bandeja";
    }
}

}  // namespace
