// Program icons from the desktop's icon theme, as PNG files.
#include "apoyo/escritorio/escritorio_prueba.hpp"
#include "apoyo/escritorio/iterar.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/iconos_programa.hpp"

#include <gtest/gtest.h>

#include <future>

namespace {

// Width and height from the PNG's IHDR chunk.
std::pair<int, int> medidas_png(const std::string& png) {
    auto leer = [&](std::size_t i) {
        return (static_cast<unsigned char>(png[i]) << 24) | (static_cast<unsigned char>(png[i + 1]) << 16) |
               (static_cast<unsigned char>(png[i + 2]) << 8) | static_cast<unsigned char>(png[i + 3]);
    };
    return {leer(16), leer(20)};
}

TEST(IconosPrograma, UnProgramaDaUnPngYUnaRutaInexistenteNada) {
    REQUIERE_ESCRITORIO(anfitrion);
    auto iconos = crear_iconos_programa();
    // Asked from a worker thread, as the command runs; the lookup itself runs on the UI thread.
    auto pedido = std::async(std::launch::async, [&] { return iconos->png_de_programa("/bin/sh"); });
    ASSERT_TRUE(pruebas::iterar_hasta(
        *anfitrion, [&] { return pedido.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    auto png = pedido.get();
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(medidas_png(*png), (std::pair<int, int>{32, 32}));
    EXPECT_FALSE(iconos->png_de_programa("/no/existe/programa"));  // on the UI thread: at once
}

}  // namespace
