#include "motor/pendiente.hpp"

#include "comun/informe.hpp"
#include "datos/carpeta.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Where each saved recording is now. Immortal: request threads are never joined.
struct Pendientes {
    std::mutex candado;
    std::map<PendienteId, fs::path> rutas;
    PendienteId ultimo = 0;
};

Pendientes& pendientes() {
    static Pendientes& p = *new Pendientes;
    return p;
}

// The first numbered name beside `principal` that nothing holds.
fs::path libre_al_lado(const fs::path& principal) {
    const std::string raiz = principal.stem().string(), extension = principal.extension().string();
    for (unsigned n = 1;; ++n) {
        fs::path ruta = principal.parent_path() / fmt::format("{}-{}{}", raiz, n, extension);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(ruta, error))) return ruta;
    }
}

// Moves what is at `principal` aside; the request that owns it follows. False when it stays there.
bool apartar(Pendientes& p, const fs::path& principal) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(principal, error))) return true;
    const fs::path al_lado = libre_al_lado(principal);
    fs::rename(principal, al_lado, error);
    if (error) return false;
    for (auto& [id, ruta] : p.rutas)
        if (ruta == principal) ruta = al_lado;
    return true;
}

}  // namespace

PendienteId guardar_pendiente(const BytesWav& wav) {
    auto principal = ruta_en_carpeta(ARCHIVO_PENDIENTE);
    if (!principal) return 0;
    Pendientes& p = pendientes();
    std::lock_guard candado(p.candado);
    preparar_carpeta_de(*principal);
    // When the older recording cannot move, this one goes beside it rather than over it.
    const fs::path destino = apartar(p, *principal) ? *principal : libre_al_lado(*principal);
    Hecho escrito = escribir_archivo_privado(destino,
                                             std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    if (!escrito) {
        informar(fmt::format("[atajo] no se pudo guardar la grabación pendiente ({}): {}", destino.filename().string(),
                             escrito.error()));
        return 0;
    }
    const PendienteId id = ++p.ultimo;
    p.rutas[id] = destino;
    return id;
}

void borrar_pendiente(PendienteId id) {
    Pendientes& p = pendientes();
    std::lock_guard candado(p.candado);
    auto it = p.rutas.find(id);
    if (it == p.rutas.end()) return;
    std::error_code error;
    fs::remove(it->second, error);
    p.rutas.erase(it);
}

void conservar_pendiente(PendienteId id) {
    Pendientes& p = pendientes();
    std::lock_guard candado(p.candado);
    auto it = p.rutas.find(id);
    if (it == p.rutas.end()) return;
    const fs::path propia = it->second;
    p.rutas.erase(it);
    auto principal = ruta_en_carpeta(ARCHIVO_PENDIENTE);
    if (!principal || propia == *principal || !apartar(p, *principal)) return;
    std::error_code error;
    fs::rename(propia, *principal, error);
}
