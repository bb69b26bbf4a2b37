// The per-user folder under a profile whose name has non-ASCII letters, as C:\Users\José would.
#include "datos/carpeta.hpp"

#include "apoyo_windows.hpp"
#include "datos/ajustes.hpp"
#include "datos/bitacora.hpp"
#include "datos/historial.hpp"
#include "plataforma/carpeta.hpp"
#include "plataforma/proceso.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(CarpetaUsuario, UnPerfilConLetrasNoAsciiGuardaAjustesBitacoraEHistorial) {
    CarpetaJose perfil;
    const fs::path appdata = perfil.raiz() / "AppData" / "Roaming";
    ASSERT_EQ(_wputenv_s(L"APPDATA", appdata.c_str()), 0);
    const fs::path carpeta = appdata / "app.telmora.escritorio";
    ASSERT_EQ(carpeta_usuario(), carpeta);

    ASSERT_TRUE(guardar_ajustes(json{{"idioma", "español ✓"}}).ok());
    EXPECT_EQ(leer_ajustes().value("idioma", ""), "español ✓");
    registrar("[prueba] línea de José ✓");
    EXPECT_NE(leer_todo(carpeta / "bitacora.log").find("[prueba] línea de José ✓"), std::string::npos);
    {
        auto base = abrir_historial();
        ASSERT_TRUE(base.ok()) << base.error();
        ASSERT_TRUE(guardar_dictado(*base, "hola José", 2, "notepad.exe", "Sin título", "C:\\José\\notepad.exe").ok());
        auto filas = ultimos_dictados(*base, 5);
        ASSERT_TRUE(filas.ok());
        ASSERT_EQ(filas->size(), 1u);
        EXPECT_EQ((*filas)[0].texto, "hola José");
    }
    EXPECT_TRUE(fs::exists(carpeta / "preferencias.json"));
    EXPECT_TRUE(fs::exists(carpeta / "historial.sqlite"));

    _wputenv_s(L"APPDATA", L"");
    EXPECT_FALSE(carpeta_usuario().has_value()) << "sin APPDATA no hay carpeta";
    // The known folder does not depend on the variable.
    auto sistema = carpeta_datos_aplicaciones();
    ASSERT_TRUE(sistema.has_value());
    EXPECT_TRUE(fs::is_directory(*sistema));
}

// A wide command line reaches the program whole, as UTF-8.
TEST(ArgumentosProceso, LlegaEnteraLaLineaDeOrdenesAncha) {
    CarpetaJose carpeta;
    const fs::path salida = carpeta.raiz() / L"argumentos ✓.txt";
    Hijo hijo(SIBRA_AYUDANTE, entre_comillas(SIBRA_AYUDANTE) + L" argumentos " + entre_comillas(salida) +
                                  L" \"Jos\u00e9 \u2713\" \u65e5\u672c");
    ASSERT_TRUE(hijo.empezado());
    EXPECT_EQ(hijo.esperar(20000), 0u);
    const std::string texto = leer_todo(salida);
    EXPECT_NE(texto.find("\nargumentos\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nJosé ✓\n日本\n"), std::string::npos) << texto;
}

}  // namespace
