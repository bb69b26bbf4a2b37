// The settings file as the program reads it at start and for the settings page, whatever it holds.
#include "datos/ajustes.hpp"

#include "datos/carpeta.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A private per-user folder for the whole run, made once.
std::filesystem::path preparar() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "sibra-fuzz-XXXXXX").string();
    if (!mkdtemp(plantilla.data())) std::abort();
    setenv("APPDATA", plantilla.c_str(), 1);
    std::filesystem::create_directories(std::filesystem::path(plantilla) / "app.telmora.escritorio");
    return *ruta_preferencias();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static const std::filesystem::path ruta = preparar();
    {
        std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(datos), static_cast<std::streamsize>(largo));
    }
    const json ajustes = leer_ajustes();
    if (!ajustes.is_object()) std::abort();
    auto respuesta = ajustes_leer();
    if (respuesta) (void)volcar_json(*respuesta);
    return 0;
}
