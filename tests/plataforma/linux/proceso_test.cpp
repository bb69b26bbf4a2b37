#include "plataforma/proceso.hpp"

#include "apoyo/proceso.hpp"
#include "plataforma/autoarranque.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/instancia.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

namespace fs = std::filesystem;

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

fs::path carpeta_temporal() {
    std::random_device azar;
    auto c = fs::temp_directory_path() / ("sibra-proceso-" + std::to_string(azar()) + std::to_string(azar()));
    fs::create_directories(c);
    return c;
}

TEST(ReemplazarEjecutable, CambiaElArchivoDeUnGolpeYLoDejaEjecutable) {
    auto carpeta = carpeta_temporal();
    auto destino = carpeta / "sibra";
    {
        std::ofstream(destino) << "viejo";
    }
    fs::permissions(destino, fs::perms::owner_all);
    // A reader that opened the old file keeps reading the old bytes: the file was swapped, not rewritten.
    std::ifstream abierto(destino, std::ios::binary);

    ASSERT_TRUE(reemplazar_ejecutable(destino, std::string("nuevo\0binario", 13)).ok());

    EXPECT_EQ(leer(destino), std::string("nuevo\0binario", 13));
    struct stat info{};
    ASSERT_EQ(stat(destino.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    std::string viejo{std::istreambuf_iterator<char>(abierto), std::istreambuf_iterator<char>()};
    EXPECT_EQ(viejo, "viejo");
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 1) << "sin restos";

    // A folder that does not exist: an error, and nothing is written anywhere.
    auto r = reemplazar_ejecutable(carpeta / "no-existe" / "sibra", "x");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 1);
    fs::remove_all(carpeta);
}

// The executable is gone (a bad update, say): the restart fails and this run goes on as it was, still
// the single instance, with what it puts back at the end still to be put back.
TEST(ReiniciarProceso, SinElEjecutableFallaYLaEjecucionSigueComoEstaba) {
    auto carpeta = carpeta_temporal();
    fs::permissions(carpeta, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", carpeta.c_str(), 1);
    const fs::path copia = carpeta / "sibra";
    fs::copy_file(SIBRA_AYUDANTE_REINICIO, copia);
    const fs::path deshecho = carpeta / "deshecho";
    ProcesoPrueba ayudante({copia.string(), deshecho.string()});
    ASSERT_TRUE(ayudante.vivo());
    auto fallo = ayudante.esperar_linea("fallo ");
    ASSERT_TRUE(fallo) << "el ayudante no llegó a reiniciar";
    EXPECT_EQ(fallo->rfind("fallo no se pudo reiniciar: ", 0), 0u) << *fallo;
    EXPECT_EQ(ayudante.esperar_linea("deshecho ").value_or(""), "deshecho no");

    auto segunda = reclamar_instancia("mostrar");
    ASSERT_TRUE(segunda.ok()) << segunda.error();
    EXPECT_FALSE(segunda->primaria);
    EXPECT_EQ(segunda->respuesta, "ok");

    // Its end puts back what it changed, once its output has closed.
    ayudante.escribir_linea("fin");
    EXPECT_FALSE(ayudante.esperar_linea("", std::chrono::seconds(20)));
    EXPECT_TRUE(fs::exists(deshecho));
    fs::remove_all(carpeta);
}

TEST(Autoarranque, LaEntradaSeCreaSeConsultaYSeQuita) {
    auto carpeta = carpeta_temporal();
    setenv("XDG_CONFIG_HOME", carpeta.c_str(), 1);
    auto autoarranque = crear_autoarranque("/opt/mi programa/$sibra");
    ASSERT_TRUE(autoarranque->activo().ok());
    EXPECT_FALSE(*autoarranque->activo());

    ASSERT_TRUE(autoarranque->activar().ok());
    EXPECT_TRUE(*autoarranque->activo());
    std::string entrada = leer(carpeta / "autostart" / "app.telmora.escritorio.desktop");
    EXPECT_NE(entrada.find("\nExec=\"/opt/mi programa/\\\\$sibra\"\n"), std::string::npos) << entrada;
    EXPECT_NE(entrada.find("[Desktop Entry]\nType=Application\n"), std::string::npos);

    // Switched off by another tool: the entry stays but does not count.
    {
        std::ofstream(carpeta / "autostart" / "app.telmora.escritorio.desktop", std::ios::app) << "Hidden=true\n";
    }
    EXPECT_FALSE(*autoarranque->activo());

    ASSERT_TRUE(autoarranque->desactivar().ok());
    EXPECT_FALSE(*autoarranque->activo());
    EXPECT_TRUE(autoarranque->desactivar().ok()) << "quitar lo que no está no es un error";
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(carpeta);
}

}  // namespace
