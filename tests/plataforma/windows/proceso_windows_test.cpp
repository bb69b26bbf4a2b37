// Replacing a running executable: the running file is set aside, the new one takes its name, and the
// next start of the program deletes what was set aside.
#include "apoyo_windows.hpp"

#include "plataforma/proceso.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ReemplazarEjecutable, UnaCopiaEnMarchaSeReemplazaYLoApartadoDesapareceAlArrancar) {
    CarpetaJose carpeta;
    const fs::path copia = carpeta.raiz() / L"sibra ✓.exe";
    fs::copy_file(SIBRA_AYUDANTE, copia);
    const fs::path fin = carpeta.raiz() / "fin";
    Hijo en_marcha(copia, entre_comillas(copia) + L" dormir " + entre_comillas(fin));
    ASSERT_TRUE(en_marcha.empezado());
    EXPECT_FALSE(en_marcha.esperar(300).has_value()) << "la copia debe seguir en marcha";

    // The new version: the same program with bytes of its own at the end.
    const std::string nueva = leer_todo(SIBRA_AYUDANTE) + std::string(4096, '\x5a');
    auto hecho = reemplazar_ejecutable(copia, nueva);
    ASSERT_TRUE(hecho.ok()) << hecho.error();
    EXPECT_EQ(leer_todo(copia), nueva);
    std::vector<fs::path> apartados;
    for (const auto& e : fs::directory_iterator(carpeta.raiz()))
        if (e.path().filename().wstring().find(L".viejo") != std::wstring::npos) apartados.push_back(e.path());
    EXPECT_EQ(apartados.size(), 1u) << "el archivo en marcha queda apartado";
    for (const auto& e : fs::directory_iterator(carpeta.raiz()))
        EXPECT_EQ(e.path().filename().wstring().find(L".nuevo"), std::wstring::npos) << "nada a medias";

    std::ofstream(fin) << "1";
    EXPECT_EQ(en_marcha.esperar(20000), 0u);

    // The replaced program starts and clears what the update left behind.
    const fs::path salida = carpeta.raiz() / "argumentos.txt";
    Hijo nuevo(copia, entre_comillas(copia) + L" argumentos " + entre_comillas(salida));
    ASSERT_TRUE(nuevo.empezado());
    EXPECT_EQ(nuevo.esperar(20000), 0u);
    for (const auto& a : apartados) EXPECT_FALSE(fs::exists(a)) << utf8(a);
}

TEST(ReemplazarEjecutable, SinCarpetaFallaYUnArchivoParadoNoDejaNadaApartado) {
    CarpetaJose carpeta;
    const fs::path ausente = carpeta.raiz() / "no-existe" / "sibra.exe";
    EXPECT_FALSE(reemplazar_ejecutable(ausente, "MZ").ok());
    const fs::path destino = carpeta.raiz() / "sibra.exe";
    std::ofstream(destino, std::ios::binary) << "viejo";
    ASSERT_TRUE(reemplazar_ejecutable(destino, "nuevo").ok());
    EXPECT_EQ(leer_todo(destino), "nuevo");
    std::size_t archivos = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(carpeta.raiz())) ++archivos;
    EXPECT_EQ(archivos, 1u) << "un archivo que no estaba en marcha no deja nada apartado";
}

}  // namespace
