#include "plataforma/archivos.hpp"

#include "plataforma/lectura_acotada.hpp"
#include "plataforma/windows/base/texto_windows.hpp"

#include <windows.h>

namespace fs = std::filesystem;

namespace {

constexpr DWORD COMPARTIR_TODO = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a replacement waits for another program (antivirus, indexer, a reader that opened the file
// without FILE_SHARE_DELETE) to let go of the file: up to 2 s, tried often, since a busy reader leaves
// only short gaps (wine 8.0 refuses to rename over a file that is open at all, shared or not).
constexpr int INTENTOS_REEMPLAZO = 200;
constexpr DWORD PAUSA_REEMPLAZO_MS = 10;

class Manejador {
public:
    explicit Manejador(HANDLE h) : h_(h) {}
    ~Manejador() {
        if (valido()) CloseHandle(h_);
    }
    Manejador(const Manejador&) = delete;
    Manejador& operator=(const Manejador&) = delete;
    bool valido() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    bool cerrar() {
        const BOOL r = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return r != FALSE;
    }

private:
    HANDLE h_;
};

bool es_carpeta(const fs::path& ruta) {
    const DWORD atributos = GetFileAttributesW(ruta.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY);
}

bool pasajero(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

Fallo fallo_windows(DWORD error) { return fallo(texto_error_windows(error)); }

// Writes all of `bytes` at the handle's position; ERROR_SUCCESS, or the first error (a write that takes
// nothing counts as one).
DWORD escribir_todo(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD pedir = bytes.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(bytes.size());
        DWORD n = 0;
        if (!WriteFile(h, bytes.data(), pedir, &n, nullptr)) return GetLastError();
        if (n == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(n);
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> leer_archivo(const fs::path& archivo, std::uintmax_t limite) noexcept {
    try {
        // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS, so it reads as absent. Another
        // program that holds the file without sharing it is waited for as a replacement waits: a file
        // that cannot be read counts as damaged, and would be set aside.
        HANDLE abierto = INVALID_HANDLE_VALUE;
        for (int intento = 0;; ++intento) {
            abierto = CreateFileW(archivo.c_str(), GENERIC_READ, COMPARTIR_TODO, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            const DWORD error = abierto == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
            if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) break;
            if (intento + 1 >= INTENTOS_REEMPLAZO) break;
            Sleep(PAUSA_REEMPLAZO_MS);
        }
        Manejador h(abierto);
        if (!h.valido() || GetFileType(h.get()) != FILE_TYPE_DISK) return std::nullopt;
        LARGE_INTEGER tamano{};
        if (!GetFileSizeEx(h.get(), &tamano) || tamano.QuadPart < 0 ||
            static_cast<std::uintmax_t>(tamano.QuadPart) > limite)
            return std::nullopt;
        return leer_hasta(limite, [&](char* destino, std::size_t cuantos) -> std::optional<std::size_t> {
            const DWORD pedir = cuantos > 0x10000000u ? 0x10000000u : static_cast<DWORD>(cuantos);
            DWORD n = 0;
            if (!ReadFile(h.get(), destino, pedir, &n, nullptr)) return std::nullopt;
            return static_cast<std::size_t>(n);
        });
    } catch (...) {
        return std::nullopt;
    }
}

Hecho reemplazar_archivo(const fs::path& archivo, std::string_view contenido) {
    fs::path temporal = archivo;
    temporal += L".tmp";
    DWORD error = ERROR_SUCCESS;
    {
        Manejador h(
            CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valido()) return fallo_windows(GetLastError());
        error = escribir_todo(h.get(), contenido);
        if (error == ERROR_SUCCESS && !FlushFileBuffers(h.get())) error = GetLastError();
        if (!h.cerrar() && error == ERROR_SUCCESS) error = GetLastError();
    }
    if (error == ERROR_SUCCESS) {
        for (int intento = 0;; ++intento) {
            if (MoveFileExW(temporal.c_str(), archivo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                error = ERROR_SUCCESS;
                break;
            }
            error = GetLastError();
            // A folder in the file's place is refused as "access denied" too, and for good.
            if (!pasajero(error) || intento + 1 >= INTENTOS_REEMPLAZO || es_carpeta(archivo)) break;
            Sleep(PAUSA_REEMPLAZO_MS);
        }
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temporal.c_str());
        return fallo_windows(error);
    }
    return {};
}

Hecho anadir_a_archivo(const fs::path& archivo, std::string_view contenido) {
    // With FILE_APPEND_DATA and no FILE_WRITE_DATA every write goes to the end of the file.
    Manejador h(CreateFileW(archivo.c_str(), FILE_APPEND_DATA, COMPARTIR_TODO, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valido()) return fallo_windows(GetLastError());
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return fallo_windows(ERROR_INVALID_FUNCTION);
    DWORD error = escribir_todo(h.get(), contenido);
    if (!h.cerrar() && error == ERROR_SUCCESS) error = GetLastError();
    if (error != ERROR_SUCCESS) return fallo_windows(error);
    return {};
}

Hecho apartar_archivo(const fs::path& archivo, const fs::path& destino) {
    for (int intento = 0;; ++intento) {
        // Without MOVEFILE_REPLACE_EXISTING a taken name is refused.
        if (MoveFileExW(archivo.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
        const DWORD error = GetLastError();
        if (!pasajero(error) || intento + 1 >= INTENTOS_REEMPLAZO || es_carpeta(archivo)) return fallo_windows(error);
        Sleep(PAUSA_REEMPLAZO_MS);
    }
}
