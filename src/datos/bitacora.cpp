#include "datos/bitacora.hpp"

#include "datos/carpeta.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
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

void recortar_si_hace_falta(const fs::path& ruta, bool& existia) {
    std::error_code ec;
    const auto tamano = fs::file_size(ruta, ec);
    existia = !ec;
    if (ec || tamano <= LIMITE_BITACORA) return;
    std::string bytes;
    {
        std::ifstream entrada(ruta, std::ios::binary);
        if (!entrada) return;
        bytes.assign(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
        if (entrada.bad()) return;
    }
    const std::size_t mitad = bytes.size() / 2;
    const std::size_t salto = bytes.find('\n', mitad);
    const std::size_t desde = salto == std::string::npos ? mitad : salto + 1;
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    if (!salida) return;
    salida.write(bytes.data() + desde, static_cast<std::streamsize>(bytes.size() - desde));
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
        bool existia = false;
        recortar_si_hace_falta(*ruta, existia);
        std::ofstream salida(*ruta, std::ios::binary | std::ios::app);
        if (!salida) return false;
        if (!existia) {
            std::error_code ec;
            fs::permissions(*ruta, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        }
        std::string linea = linea_bitacora(ahora(), mensaje);
        linea.push_back('\n');
        salida.write(linea.data(), static_cast<std::streamsize>(linea.size()));
        salida.flush();
        return salida.good();
    } catch (...) {
        // Logging never fails its caller (out of memory, a clock before 1970 that fmt refuses, ...).
        return false;
    }
}
