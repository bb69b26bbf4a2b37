// The icon of a real program file as a PNG.
#include "datos/iconos.hpp"

#include "apoyo_windows.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/iconos_programa.hpp"

#include <gtest/gtest.h>

namespace {

std::uint32_t u32_grande(const std::string& b, std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 3]));
}

TEST(IconosPrograma, UnEjecutableDaUnPngRgbaASuTamano) {
    wchar_t sistema[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(sistema, MAX_PATH), 0u);
    const fs::path notepad = fs::path(sistema) / "notepad.exe";
    ASSERT_TRUE(fs::exists(notepad));
    auto iconos = crear_iconos_programa();
    auto png = iconos->png_de_programa(utf8(notepad));
    ASSERT_TRUE(png.has_value());
    ASSERT_GT(png->size(), 33u);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png->substr(12, 4), "IHDR");
    EXPECT_EQ(u32_grande(*png, 16), 32u);
    EXPECT_EQ(u32_grande(*png, 20), 32u);
    EXPECT_EQ((*png)[24], 8) << "8 bits por canal";
    EXPECT_EQ((*png)[25], 6) << "RGBA";

    auto url = url_de_icono(*iconos, utf8(notepad));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->rfind("data:image/png;base64,", 0), 0u);
    EXPECT_FALSE(iconos->png_de_programa("").has_value());
    EXPECT_FALSE(url_de_icono(*iconos, std::string(128, 'a')).has_value());
}

}  // namespace
