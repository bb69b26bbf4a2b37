// The program's own process on Windows. A running executable cannot be overwritten or deleted, but it
// can be renamed: an update moves it aside, puts the new file in its name, and the next start deletes the
// file set aside.
#include "plataforma/proceso.hpp"

#include "comun/salida.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/detalle/bandeja_interna.hpp"
#include "plataforma/windows/detalle/instancia_interna.hpp"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Arranque {
    std::mutex mutex;
    fs::path ruta;
    std::wstring linea;  // the command line as the system gave it
};

// Never destroyed: threads that are never joined may still ask for it while the process ends.
Arranque& arranque() {
    static Arranque* a = new Arranque;
    return *a;
}

std::string error_sistema() { return texto_error_windows(GetLastError()); }

// Where the running file goes while its successor takes its name, and the name the successor is
// written under first.
const wchar_t* const SUFIJO_APARTADO = L".viejo";
const wchar_t* const SUFIJO_NUEVO = L".nuevo-";

fs::path ruta_modulo() {
    std::wstring bufer(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, bufer.data(), static_cast<DWORD>(bufer.size()));
        if (n == 0) return {};
        if (n < bufer.size()) {
            bufer.resize(n);
            return fs::path(bufer);
        }
        bufer.resize(bufer.size() * 2);
    }
}

bool empieza_por(const std::wstring& texto, const std::wstring& prefijo) {
    return texto.compare(0, prefijo.size(), prefijo) == 0;
}

// Deletes what an earlier update left beside `ejecutable`: the file it set aside (which could not go
// while it ran) and a successor it never put in place. Only a running program gets here, so its own
// file is in place.
void borrar_apartados(const fs::path& ejecutable) {
    if (ejecutable.empty()) return;
    const std::wstring apartado = ejecutable.filename().wstring() + SUFIJO_APARTADO;
    const std::wstring nuevo = ejecutable.filename().wstring() + SUFIJO_NUEVO;
    std::error_code ec;
    for (fs::directory_iterator it(ejecutable.parent_path(), ec), fin; !ec && it != fin; it.increment(ec)) {
        const std::wstring nombre = it->path().filename().wstring();
        if (empieza_por(nombre, apartado) || empieza_por(nombre, nuevo)) DeleteFileW(it->path().c_str());
    }
}

// A rename that another program (an antivirus, an indexer) may hold off for a moment.
bool mover(const fs::path& de, const fs::path& a, DWORD banderas) {
    for (int intento = 0; intento < 10; ++intento) {
        if (MoveFileExW(de.c_str(), a.c_str(), banderas | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD e = GetLastError();
        if (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED && e != ERROR_LOCK_VIOLATION) return false;
        Sleep(50);
        SetLastError(e);
    }
    return false;
}

// Puts the set-aside file back in `destino` after its successor could not take the name. A running file
// can be renamed and read but not deleted, so when the rename back fails a copy of it takes the name.
// Fails only when `destino` is still missing, and then says where the program is.
Hecho devolver_apartado(const fs::path& apartado, const fs::path& destino) {
    if (mover(apartado, destino, 0)) return {};
    if (CopyFileW(apartado.c_str(), destino.c_str(), TRUE)) return {};
    return fallo("no se pudo devolver el ejecutable a su nombre; está en " + a_utf8(apartado.wstring()) + ": " +
                 error_sistema());
}

Hecho escribir_archivo(const fs::path& ruta, std::string_view bytes) {
    // Readers (an antivirus scanning the download) may look while it is written.
    HANDLE f = CreateFileW(ruta.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return fallo("no se pudo crear el archivo nuevo: " + error_sistema());
    std::size_t escrito = 0;
    bool bien = true;
    while (bien && escrito < bytes.size()) {
        DWORD n = 0;
        const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - escrito, 1u << 20));
        bien = WriteFile(f, bytes.data() + escrito, pedir, &n, nullptr) && n > 0;
        escrito += n;
    }
    std::string error = bien ? std::string() : "no se pudo escribir el archivo nuevo: " + error_sistema();
    if (bien && !FlushFileBuffers(f)) error = "no se pudo guardar el archivo nuevo: " + error_sistema();
    CloseHandle(f);
    if (!error.empty()) {
        DeleteFileW(ruta.c_str());
        return fallo(error);
    }
    return {};
}

}  // namespace

void recordar_proceso(int, char**) {
    auto& a = arranque();
    std::lock_guard candado(a.mutex);
    a.ruta = ruta_modulo();
    a.linea = GetCommandLineW();
    borrar_apartados(a.ruta);
}

std::filesystem::path ruta_ejecutable() {
    auto& a = arranque();
    std::lock_guard candado(a.mutex);
    return a.ruta;
}

std::vector<std::string> argumentos_proceso() {
    std::wstring linea;
    {
        auto& a = arranque();
        std::lock_guard candado(a.mutex);
        linea = a.linea;
    }
    std::vector<std::string> argumentos;
    if (linea.empty()) return argumentos;
    int n = 0;
    wchar_t** lista = CommandLineToArgvW(linea.c_str(), &n);
    if (!lista) return argumentos;
    for (int i = 0; i < n; ++i) argumentos.push_back(a_utf8(lista[i]));
    LocalFree(lista);
    return argumentos;
}

Hecho reemplazar_ejecutable(const fs::path& destino, std::string_view bytes) {
    const fs::path nuevo = fs::path(destino).concat(SUFIJO_NUEVO + std::to_wstring(GetCurrentProcessId()));
    DeleteFileW(nuevo.c_str());
    if (auto hecho = escribir_archivo(nuevo, bytes); !hecho) return hecho;

    // A file set aside earlier may still run (or be gone): then another name beside it.
    fs::path apartado = fs::path(destino).concat(SUFIJO_APARTADO);
    if (!DeleteFileW(apartado.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        apartado.concat(L"-" + std::to_wstring(GetTickCount64()));
    const bool habia = mover(destino, apartado, 0);
    if (!habia && GetLastError() != ERROR_FILE_NOT_FOUND) {
        const std::string e = error_sistema();
        DeleteFileW(nuevo.c_str());
        return fallo("no se pudo apartar el ejecutable: " + e);
    }
    // From here until the successor has the name there is no file at `destino`: nothing else runs in
    // between, and every failure puts the old file back before it returns.
    if (!mover(nuevo, destino, MOVEFILE_REPLACE_EXISTING)) {
        std::string e = "no se pudo reemplazar el ejecutable: " + error_sistema();
        if (habia) {
            if (auto devuelto = devolver_apartado(apartado, destino); !devuelto) e += "; " + devuelto.error();
        }
        DeleteFileW(nuevo.c_str());
        return fallo(e);
    }
    // Gone now unless it is running; otherwise the next start deletes it.
    if (habia) DeleteFileW(apartado.c_str());
    return {};
}

std::string plataforma_paquetes() { return "windows-x86_64"; }

Hecho reiniciar_proceso() {
    fs::path ruta;
    std::wstring linea;
    {
        auto& a = arranque();
        std::lock_guard candado(a.mutex);
        ruta = a.ruta;
        linea = a.linea;
    }
    if (ruta.empty()) return fallo("no se sabe dónde está el ejecutable");
    if (linea.empty()) linea = L"\"" + ruta.wstring() + L"\"";
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION proceso{};
    std::vector<wchar_t> mutable_linea(linea.begin(), linea.end());
    mutable_linea.push_back(L'\0');
    std::fflush(nullptr);
    // The new copy must find the single instance free, or it would only hand over a request and end. It
    // starts suspended and runs once the instance is let go, so a copy that cannot be made leaves this run
    // holding it, and a later launch still finds the running program.
    if (!CreateProcessW(ruta.c_str(), mutable_linea.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &inicio, &proceso))
        return fallo("no se pudo reiniciar: " + error_sistema());
    soltar_instancia();
    if (ResumeThread(proceso.hThread) == static_cast<DWORD>(-1)) {
        const std::string e = error_sistema();
        TerminateProcess(proceso.hProcess, 1);
        CloseHandle(proceso.hThread);
        CloseHandle(proceso.hProcess);
        return fallo("no se pudo reiniciar: " + e);
    }
    CloseHandle(proceso.hThread);
    CloseHandle(proceso.hProcess);
    terminar_proceso(0);
}

void terminar_proceso(int codigo) {
    deshacer_cambios();
    detalle::quitar_iconos_bandeja();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(codigo));
    ExitProcess(static_cast<UINT>(codigo));
}
