#pragma once

// A small Win32 target for the desktop tests: a top-level window of this process with an edit box, a
// multi-line edit, a read-only edit and a password edit, pumped by a thread of its own, which counts
// the D key messages it receives.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

class VentanaPrueba {
public:
    enum Control { Edicion, Multilinea, SoloLectura, Contrasena, CONTROLES };

    VentanaPrueba() {
        hilo_ = std::thread([this] { correr(); });
        while (!lista_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~VentanaPrueba() {
        PostMessageW(ventana_, WM_CLOSE, 0, 0);
        hilo_.join();
    }

    HWND ventana() const { return ventana_; }
    HWND control(Control c) const { return controles_[c]; }
    int teclas_d() const { return teclas_d_.load(); }

    // Gives the control the focus, from the window's own thread.
    void enfocar(Control c) {
        SendMessageW(ventana_, WM_APP, static_cast<WPARAM>(c), 0);
    }

    std::wstring texto(Control c) const {
        wchar_t buf[8192] = L"";
        SendMessageW(controles_[c], WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    void poner_texto(Control c, const std::wstring& t) {
        SendMessageW(controles_[c], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }

private:
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* v = reinterpret_cast<VentanaPrueba*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (m == WM_APP && v) {
            SetForegroundWindow(w);
            SetFocus(v->controles_[wp]);
            return 0;
        }
        if (m == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(w, m, wp, lp);
    }

    void correr() {
        WNDCLASSW c{};
        c.lpfnWndProc = proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"SibraVentanaPrueba";
        RegisterClassW(&c);
        ventana_ = CreateWindowExW(0, c.lpszClassName, L"Destino de prueba ñ ✓", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                   40, 520, 420, nullptr, nullptr, c.hInstance, nullptr);
        SetWindowLongPtrW(ventana_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        const DWORD estilos[CONTROLES] = {ES_AUTOHSCROLL, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL,
                                          ES_AUTOHSCROLL | ES_READONLY, ES_AUTOHSCROLL | ES_PASSWORD};
        for (int i = 0; i < CONTROLES; ++i) {
            controles_[i] = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | estilos[i],
                                            10, 10 + i * 90, 480, i == Multilinea ? 80 : 30, ventana_,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), c.hInstance, nullptr);
            SendMessageW(controles_[i], EM_SETLIMITTEXT, 0, 0);
        }
        SetForegroundWindow(ventana_);
        SetFocus(controles_[Edicion]);
        lista_.store(true);
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) {
            if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == 'D') ++teclas_d_;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

    std::thread hilo_;
    std::atomic<bool> lista_{false};
    std::atomic<int> teclas_d_{0};
    HWND ventana_ = nullptr;
    HWND controles_[CONTROLES] = {};
};

// The desktop tests need the X display wine draws on (scripts/sesion-pruebas gives one).
#define SALTAR_SIN_ESCRITORIO()                                                       \
    do {                                                                              \
        if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)                     \
            GTEST_SKIP() << "sin pantalla X: correr dentro de scripts/sesion-pruebas"; \
    } while (0)

// Waits up to `ms` for the condition.
inline bool esperar_hasta(const std::function<bool()>& condicion, int ms = 5000) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condicion()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Starts a Linux command line under /bin/sh from inside wine (no double quotes in it). Wine gives no
// handle to wait on: the command signals its end through the files it writes. Its standard streams
// go nowhere, so that it never holds the test runner's output open.
inline bool correr_en_linux(const std::string& orden) {
    std::wstring linea = L"Z:\\bin\\sh -c \"exec </dev/null >/dev/null 2>&1; ";
    for (char c : orden) linea += static_cast<wchar_t>(static_cast<unsigned char>(c));
    linea += L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    return true;
}

// A file of the Linux side, seen from wine through drive Z:.
inline std::wstring ruta_z(const std::string& linux) {
    std::wstring r = L"Z:";
    for (char c : linux) r += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return r;
}

inline long long tamano_archivo(const std::wstring& ruta) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(ruta.c_str(), GetFileExInfoStandard, &a)) return -1;
    return (static_cast<long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

inline std::string leer_archivo(const std::wstring& ruta) {
    HANDLE h = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string s;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) s.append(buf, n);
    CloseHandle(h);
    return s;
}

// A unique /tmp name for this process.
inline std::string nombre_temporal(const char* base) {
    return "/tmp/sibra-prueba-" + std::to_string(GetCurrentProcessId()) + "-" + base;
}
