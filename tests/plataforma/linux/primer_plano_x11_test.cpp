#include "plataforma/linux/primer_plano_x11.hpp"

#include "motor/contexto.hpp"

// clang-format off
#include <gtest/gtest.h>  // ahead of the X11 headers: Xlib's None macro breaks gtest's own
// clang-format on

#include "plataforma/linux/x11_prueba.hpp"

#include <unistd.h>

#include <climits>

namespace {

std::string este_ejecutable() {
    char ruta[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", ruta, sizeof ruta);
    return n > 0 ? std::string(ruta, static_cast<std::size_t>(n)) : std::string();
}

TEST(PrimerPlanoX11, TituloYRutaDeLaVentanaActiva) {
    auto primer_plano = crear_primer_plano_x11();
    ProgramaEnPrimerPlano programa(*primer_plano);
    const std::string ejecutable = este_ejecutable();
    {
        VentanaPrueba ventana("Recibidos (3) – Gmail · año");
        ASSERT_TRUE(ventana.activar());
        ContextoPrograma c = programa.ventana_activa();
        EXPECT_EQ(c.titulo, "Recibidos (3) – Gmail · año");
        EXPECT_EQ(c.ruta, ejecutable);
        EXPECT_EQ(c.programa, nombre_de_programa(ejecutable));
        EXPECT_EQ(programa.tono_de_programa(c), "MEDIO");  // the test program is no browser
        EXPECT_EQ(programa.tono_de_programa({"firefox-esr", c.titulo, c.ruta}), "FORMAL");
    }
    {
        // A title in WM_NAME only, as Latin-1.
        VentanaPrueba ventana("", "Caf\xE9 con le\xF1\x61");
        ASSERT_TRUE(ventana.activar());
        EXPECT_EQ(programa.ventana_activa().titulo, "Café con leña");
    }
}

}  // namespace
