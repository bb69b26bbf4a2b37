// Replacing a running executable: the running file is set aside, the new one takes its name, and the
// next start of the program deletes what was set aside and what an interrupted update left. When the
// new file cannot take the name, the old one gets it back.
#include "plataforma/proceso.hpp"

#include "apoyo_windows.hpp"

#include <gtest/gtest.h>

#include <thread>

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

    // The replaced program starts and clears what the update left behind, and the half-written successor
    // of an update that stopped before its renames.
    const fs::path resto = fs::path(copia).concat(L".nuevo-4242");
    std::ofstream(resto) << "a medias";
    apartados.push_back(resto);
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

// What an antivirus does to a file just written: it holds it open, without letting it be renamed, while
// it scans. Here that is the new file of the update, so its rename into the running file's name fails.
TEST(ReemplazarEjecutable, SiElNuevoNoPuedeTomarElNombreElViejoVuelveYArranca) {
    CarpetaJose carpeta;
    const fs::path copia = carpeta.raiz() / L"sibra ✓.exe";
    fs::copy_file(SIBRA_AYUDANTE, copia);
    const fs::path fin = carpeta.raiz() / "fin";
    Hijo en_marcha(copia, entre_comillas(copia) + L" dormir " + entre_comillas(fin));
    ASSERT_TRUE(en_marcha.empezado());
    EXPECT_FALSE(en_marcha.esperar(300).has_value()) << "la copia debe seguir en marcha";

    HANDLE retenido = INVALID_HANDLE_VALUE;
    std::thread vigia([&] {
        const std::wstring patron = fs::path(copia).concat(L".nuevo-*").wstring();
        for (auto limite = GetTickCount64() + 30000; GetTickCount64() < limite && retenido == INVALID_HANDLE_VALUE;) {
            WIN32_FIND_DATAW d;
            HANDLE busca = FindFirstFileW(patron.c_str(), &d);
            if (busca == INVALID_HANDLE_VALUE) continue;
            FindClose(busca);
            retenido = CreateFileW((carpeta.raiz() / d.cFileName).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        }
    });
    // Large enough that the watcher has the file open before it is written.
    const std::string nueva = leer_todo(SIBRA_AYUDANTE) + std::string(64u << 20, '\x5a');
    auto hecho = reemplazar_ejecutable(copia, nueva);
    vigia.join();
    ASSERT_NE(retenido, INVALID_HANDLE_VALUE) << "el vigía no llegó a abrir el archivo nuevo";
    CloseHandle(retenido);
    ASSERT_FALSE(hecho.ok()) << "con el archivo nuevo retenido el reemplazo debía fallar";
    EXPECT_NE(hecho.error().find("no se pudo reemplazar el ejecutable"), std::string::npos) << hecho.error();
    EXPECT_EQ(leer_todo(copia), leer_todo(SIBRA_AYUDANTE)) << "el ejecutable viejo vuelve a su nombre";
    for (const auto& e : fs::directory_iterator(carpeta.raiz()))
        EXPECT_EQ(e.path().filename().wstring().find(L".viejo"), std::wstring::npos) << utf8(e.path());

    std::ofstream(fin) << "1";
    EXPECT_EQ(en_marcha.esperar(20000), 0u);
    const fs::path salida = carpeta.raiz() / "argumentos.txt";
    Hijo otra_vez(copia, entre_comillas(copia) + L" argumentos " + entre_comillas(salida));
    ASSERT_TRUE(otra_vez.empezado());
    EXPECT_EQ(otra_vez.esperar(20000), 0u);
    EXPECT_NE(leer_todo(salida).find("argumentos"), std::string::npos);
    // The new file, which could not be deleted while it was held, went at that start.
    for (const auto& e : fs::directory_iterator(carpeta.raiz()))
        EXPECT_EQ(e.path().filename().wstring().find(L".nuevo"), std::wstring::npos) << utf8(e.path());
}

}  // namespace
