// Linux programs count, for the tone only, as the Windows programs the tone table names.
#include "plataforma/nombres_programa.hpp"

#include "motor/contexto.hpp"

#include <gtest/gtest.h>

namespace {

using C = CategoriaPrograma;

TEST(NombresPrograma, LosDeEscritorioCuentanComoElProgramaQueSon) {
    struct Caso {
        const char* programa;
        const char* titulo;
        CategoriaPrograma categoria;
    };
    const Caso casos[] = {
        {"firefox-esr", "Gmail - Recibidos", C::Correo},
        {"chromium", "LinkedIn", C::Redes},
        {"telegram-desktop", "", C::Chat},
        {"thunderbird", "", C::Correo},
        {"Discord", "", C::Chat},
        {"gedit", "notas.txt", C::Documentos},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.programa);
        EXPECT_EQ(clasificar_programa(c.programa, c.titulo), c.categoria);
    }
    EXPECT_EQ(nombre_de_tabla_tono("firefox-esr"), "firefox.exe");
    EXPECT_EQ(nombre_de_tabla_tono("bash"), std::nullopt);
    EXPECT_EQ(nombre_para_tono("Firefox-ESR"), "firefox.exe");
    EXPECT_EQ(nombre_para_tono("bash"), "bash") << "el resto queda como está";
}

}  // namespace
