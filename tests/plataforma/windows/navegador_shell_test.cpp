// Web addresses through the shell's "open" verb (the lane points wine's browser at /bin/true).
#include "plataforma/navegador.hpp"

#include "plataforma/fabrica.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Navegador, AbreDireccionesWebYNadaMas) {
    auto navegador = crear_navegador();
    EXPECT_EQ(navegador->abrir("https://telmora.app/privacidad/"), std::nullopt);
    // Anything else would make the shell run a program or open a file.
    EXPECT_TRUE(navegador->abrir("C:\\windows\\system32\\notepad.exe").has_value());
    EXPECT_TRUE(navegador->abrir("file:///C:/windows/").has_value());
}

}  // namespace
