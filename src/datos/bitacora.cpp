#include "datos/bitacora.hpp"

#include "datos/carpeta.hpp"
#include "plataforma/archivos.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Immortal: threads that are never joined may still log while the process exits.
std::mutex& CANDADO_BITACORA = *new std::mutex;

std::atomic<RelojBitacora> reloj_bitacora{nullptr};

std::chrono::system_clock::time_point ahora() {
    auto reloj = reloj_bitacora.load();
    return reloj ? reloj() : std::chrono::system_clock::now();
}

// Read and rewritten, as it is appended to, through the platform's file calls, which share the file
// with other openers (an editor, an antivirus) and let them rename or delete it.
void recortar_si_hace_falta(const fs::path& ruta) {
    std::error_code ec;
    const auto tamano = fs::file_size(ruta, ec);
    if (ec || tamano <= LIMITE_BITACORA) return;
    // A file that another program made longer since reads as absent: the next line cuts it.
    const std::optional<std::string> bytes = leer_archivo_acotado(ruta, tamano);
    if (!bytes) return;
    const std::size_t mitad = bytes->size() / 2;
    const std::size_t salto = bytes->find('\n', mitad);
    const std::size_t desde = salto == std::string::npos ? mitad : salto + 1;
    (void)escribir_archivo_privado(ruta, std::string_view(*bytes).substr(desde));
}

}  // namespace

std::optional<fs::path> ruta_bitacora() { return ruta_en_carpeta("bitacora.log"); }

std::string linea_bitacora(std::chrono::system_clock::time_point instante, std::string_view mensaje) {
    using namespace std::chrono;
    const auto segundos = floor<seconds>(instante);
    const auto ms = duration_cast<milliseconds>(instante - segundos).count();
    const std::tm local = fmt::localtime(system_clock::to_time_t(segundos));
    return fmt::format("{:%Y-%m-%d %H:%M:%S}.{:03} {}", local, ms, mensaje);
}

void fijar_reloj_bitacora(RelojBitacora reloj) { reloj_bitacora.store(reloj); }

void registrar(std::string_view mensaje) noexcept { (void)registrar_comprobado(mensaje); }

void registrar_o_avisar(std::string_view mensaje) noexcept {
    if (registrar_comprobado(mensaje)) return;
    std::string linea(mensaje);
    linea.push_back('\n');
    std::fputs(linea.c_str(), stderr);
    std::fflush(stderr);
}

bool registrar_comprobado(std::string_view mensaje) noexcept {
    try {
        auto ruta = ruta_bitacora();
        if (!ruta) return false;
        std::lock_guard bloqueo(CANDADO_BITACORA);
        preparar_carpeta_de(*ruta);
        recortar_si_hace_falta(*ruta);
        std::string linea = linea_bitacora(ahora(), mensaje);
        linea.push_back('\n');
        return anadir_a_archivo(*ruta, linea).ok();
    } catch (...) {
        // Logging never fails its caller (out of memory, a clock before 1970 that fmt refuses, ...).
        return false;
    }
}
