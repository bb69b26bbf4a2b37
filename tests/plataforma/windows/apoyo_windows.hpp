#pragma once

// Small Win32 pieces for the Windows platform tests: a temporary folder with non-ASCII letters in its
// name, child processes started with a wide command line, files read whole, a child's message box.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A fresh folder "José ✓-N" under the temporary folder, removed with the object.
class CarpetaJose {
public:
    CarpetaJose() {
        raiz_ = fs::temp_directory_path() / fs::path(L"Jos\u00e9 \u2713-" + std::to_wstring(GetCurrentProcessId()) +
                                                     L"-" + std::to_wstring(GetTickCount64()));
        fs::create_directories(raiz_);
    }
    ~CarpetaJose() {
        std::error_code ec;
        fs::remove_all(raiz_, ec);
    }
    CarpetaJose(const CarpetaJose&) = delete;
    CarpetaJose& operator=(const CarpetaJose&) = delete;
    const fs::path& raiz() const { return raiz_; }

private:
    fs::path raiz_;
};

inline std::string leer_todo(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string utf8(const fs::path& ruta) {
    auto u = ruta.u8string();
    return std::string(u.begin(), u.end());
}

// A child process; the handle closes with the object.
class Hijo {
public:
    // `linea`: the whole command line. `salida`: a file that gets the child's stdout and stderr.
    Hijo(const fs::path& programa, const std::wstring& linea, const std::optional<fs::path>& salida = {}) {
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        HANDLE archivo = INVALID_HANDLE_VALUE;
        if (salida) {
            SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
            archivo = CreateFileW(salida->c_str(), GENERIC_WRITE, FILE_SHARE_READ, &heredable, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            inicio.dwFlags = STARTF_USESTDHANDLES;
            inicio.hStdInput = nullptr;
            inicio.hStdOutput = archivo;
            inicio.hStdError = archivo;
        }
        std::wstring copia = linea;
        PROCESS_INFORMATION p{};
        if (CreateProcessW(programa.c_str(), copia.data(), nullptr, nullptr, salida ? TRUE : FALSE, 0, nullptr, nullptr,
                           &inicio, &p)) {
            CloseHandle(p.hThread);
            proceso_ = p.hProcess;
        }
        if (archivo != INVALID_HANDLE_VALUE) CloseHandle(archivo);
    }
    ~Hijo() {
        if (proceso_) {
            if (WaitForSingleObject(proceso_, 0) == WAIT_TIMEOUT) TerminateProcess(proceso_, 99);
            CloseHandle(proceso_);
        }
    }
    Hijo(const Hijo&) = delete;
    Hijo& operator=(const Hijo&) = delete;

    bool empezado() const { return proceso_ != nullptr; }
    DWORD pid() const { return proceso_ ? GetProcessId(proceso_) : 0; }
    // The exit code, or nothing when it has not ended within `ms`.
    std::optional<DWORD> esperar(DWORD ms) {
        if (!proceso_ || WaitForSingleObject(proceso_, ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD codigo = 0;
        GetExitCodeProcess(proceso_, &codigo);
        return codigo;
    }

private:
    HANDLE proceso_ = nullptr;
};

// Sets an environment variable of this process (and so of its children) for the object's life.
class Variable {
public:
    Variable(const wchar_t* nombre, const wchar_t* valor) : nombre_(nombre) { _wputenv_s(nombre, valor); }
    ~Variable() { _wputenv_s(nombre_, L""); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const wchar_t* nombre_;
};

// What a run of the program with the view that loads nothing needs: a fresh profile's per-user folder,
// the test control, and nothing of the run going out to the network (no one listens on port 9).
class EntornoVistaPrueba {
public:
    const CarpetaJose& perfil() const { return perfil_; }
    const fs::path& appdata() const { return appdata_; }

private:
    CarpetaJose perfil_;
    fs::path appdata_ = perfil_.raiz() / "AppData" / "Roaming";
    Variable carpeta_{L"APPDATA", appdata_.c_str()};
    Variable vista_{L"SIBRA_VISTA_PRUEBA", L"1"};
    Variable control_{L"SIBRA_CONTROL_PRUEBAS", L"1"};
    Variable servicio_{L"SIBRA_URL_SERVICIO", L"http://127.0.0.1:9"};
    Variable sitio_{L"SIBRA_SITIO_WEB", L"http://127.0.0.1:9/"};
};

inline std::wstring entre_comillas(const fs::path& p) { return L"\"" + p.wstring() + L"\""; }

// Waits up to `ms` for `condicion`.
template <class F>
bool esperar_hasta(F condicion, int ms) {
    for (int t = 0; t < ms; t += 20) {
        if (condicion()) return true;
        Sleep(20);
    }
    return condicion();
}

// A message box of process `pid` (a dialog window of its own), waited for up to `ms`: its title and its
// text (the longest text of its static controls: the icon's is empty), and then it is closed as its OK
// button would close it. Nothing when none came.
struct Aviso {
    std::wstring titulo;
    std::wstring texto;
};
inline std::optional<Aviso> cerrar_aviso_de(DWORD pid, int ms) {
    struct Busqueda {
        DWORD pid;
        HWND dialogo = nullptr;
    } b{pid};
    auto buscar = [](HWND w, LPARAM lp) -> BOOL {
        auto* b = reinterpret_cast<Busqueda*>(lp);
        DWORD suyo = 0;
        GetWindowThreadProcessId(w, &suyo);
        wchar_t clase[64] = L"";
        GetClassNameW(w, clase, 64);
        if (suyo == b->pid && IsWindowVisible(w) && std::wstring(clase) == L"#32770") {
            b->dialogo = w;
            return FALSE;
        }
        return TRUE;
    };
    if (!esperar_hasta(
            [&] {
                b.dialogo = nullptr;
                EnumWindows(buscar, reinterpret_cast<LPARAM>(&b));
                return b.dialogo != nullptr;
            },
            ms))
        return std::nullopt;
    Aviso a;
    wchar_t titulo[256] = L"";
    GetWindowTextW(b.dialogo, titulo, 256);
    a.titulo = titulo;
    std::vector<std::wstring> textos;
    auto estatico = [](HWND w, LPARAM lp) -> BOOL {
        wchar_t clase[64] = L"";
        GetClassNameW(w, clase, 64);
        if (_wcsicmp(clase, L"Static") == 0) {
            wchar_t texto[4096] = L"";
            GetWindowTextW(w, texto, 4096);
            reinterpret_cast<std::vector<std::wstring>*>(lp)->push_back(texto);
        }
        return TRUE;
    };
    EnumChildWindows(b.dialogo, estatico, reinterpret_cast<LPARAM>(&textos));
    for (const auto& t : textos)
        if (t.size() > a.texto.size()) a.texto = t;
    PostMessageW(b.dialogo, WM_COMMAND, IDOK, 0);
    return a;
}
