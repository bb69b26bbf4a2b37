// The whole program under wine, where no WebView2 runtime exists: the start fails on the error path,
// with its message and exit code, instead of crashing; a second launch only hands its request over.
#include "apoyo_windows.hpp"

#include "plataforma/instancia.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SibraExe, SinVentanaWebTerminaConSuMensajeYSinRomperse) {
    CarpetaJose perfil;
    const fs::path appdata = perfil.raiz() / "AppData" / "Roaming";
    ASSERT_EQ(_wputenv_s(L"APPDATA", appdata.c_str()), 0);
    const fs::path salida = perfil.raiz() / "salida.txt";
    Hijo sibra(SIBRA_EJECUTABLE, entre_comillas(SIBRA_EJECUTABLE), salida);
    ASSERT_TRUE(sibra.empezado());
    EXPECT_EQ(sibra.esperar(60000), 101u);
    const std::string texto = leer_todo(salida);
    EXPECT_NE(texto.find("no se pudo arrancar Sibra: "), std::string::npos) << texto;
    EXPECT_NE(texto.find("no está disponible"), std::string::npos) << texto;
    // It let go of the single instance on the way out: this process can take it now.
    auto reclamo = reclamar_instancia("mostrar");
    ASSERT_TRUE(reclamo.ok()) << reclamo.error();
    EXPECT_TRUE(reclamo->primaria);
}

}  // namespace
