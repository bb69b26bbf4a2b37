#pragma once

// The Win32 targets of the desktop tests: a top-level window with an edit box, a multi-line edit, a
// read-only edit and a password edit, either of this process (pumped by a thread of its own, counting
// the D key messages it receives) or of a program of its own (ventana_texto_win32), as the user's is.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

class Destino {
public:
    enum Control { Edicion, Multilinea, SoloLectura, Contrasena, CONTROLES };
    virtual ~Destino() = default;
    virtual HWND ventana() const = 0;
    virtual HWND control(Control c) const = 0;
    // Brings the window to the front with the control focused.
    virtual void enfocar(Control c) = 0;
    virtual std::wstring texto(Control c) const = 0;
    void poner_texto(Control c, const std::wstring& t) {
        SendMessageW(control(c), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    DWORD pid() const {
        DWORD p = 0;
        GetWindowThreadProcessId(ventana(), &p);
        return p;
    }
    virtual const char* programa() const = 0;  // the image's file name
    virtual const char* titulo() const = 0;
    // Focuses the control and waits until the window is the foreground one. The window manager may
    // keep the X focus elsewhere (another test's window came up last): then the window is activated
    // from the X side as well, as a click on it would.
    bool traer_al_frente(Control c);
};

class VentanaPrueba final : public Destino {
public:
    VentanaPrueba() {
        hilo_ = std::thread([this] { correr(); });
        while (!lista_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~VentanaPrueba() {
        PostMessageW(ventana_, WM_CLOSE, 0, 0);
        hilo_.join();
    }

    HWND ventana() const override { return ventana_; }
    HWND control(Control c) const override { return controles_[c]; }
    int teclas_d() const { return teclas_d_.load(); }
    const char* programa() const override { return "pruebas_escritorio_windows.exe"; }
    const char* titulo() const override { return "Destino de prueba ñ ✓"; }

    // Gives the control the focus, from the window's own thread.
    void enfocar(Control c) override { SendMessageW(ventana_, WM_APP, static_cast<WPARAM>(c), 0); }

    std::wstring texto(Control c) const override {
        wchar_t buf[8192] = L"";
        SendMessageW(controles_[c], WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf));
        return buf;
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
            controles_[i] = CreateWindowExW(
                WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | estilos[i], 10, 10 + i * 90, 480,
                i == Multilinea ? 80 : 30, ventana_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)),
                c.hInstance, nullptr);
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
#define SALTAR_SIN_ESCRITORIO()                                                        \
    do {                                                                               \
        if (GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0)                      \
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
    // Shared for deletion too: a program that replaces the file by a rename must not be kept from it.
    HANDLE h = CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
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

// What a Linux command line printed, once `esperar(condicion, ms)` has seen it end: a test on the UI
// thread runs its loop while it waits, since wine answers the X server from there.
inline std::string salida_de_linux(const std::string& orden,
                                   const std::function<bool(const std::function<bool()>&, int)>& esperar) {
    static int contador = 0;
    const std::string archivo = nombre_temporal("salida-") + std::to_string(++contador);
    if (!correr_en_linux(orden + " > " + archivo + ".parcial 2>&1; mv " + archivo + ".parcial " + archivo)) return {};
    const std::wstring ruta = ruta_z(archivo);
    esperar([&] { return tamano_archivo(ruta) >= 0; }, 15000);
    std::string texto = leer_archivo(ruta);
    DeleteFileW(ruta.c_str());
    return texto;
}

// An X window id as xprop and xdotool take it.
inline std::string hex(std::uint64_t id) {
    std::ostringstream s;
    s << "0x" << std::hex << id;
    return s.str();
}

// The scale this process runs at: 1 unless the test that runs it at another says so.
inline double escala_esperada() {
    const wchar_t* e = _wgetenv(L"SIBRA_ESCALA_ESPERADA");
    return e && *e ? _wtof(e) : 1.0;
}

// Wine takes the system's DPI from the user's LogPixels when a process starts: set for the life of the
// object, so that a process started meanwhile runs at that scale.
class PuntosPorPulgada {
public:
    explicit PuntosPorPulgada(DWORD ppp) {
        DWORD tamano = sizeof antes_;
        habia_ = RegGetValueW(HKEY_CURRENT_USER, CLAVE, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &antes_, &tamano) ==
                 ERROR_SUCCESS;
        hecho_ = RegSetKeyValueW(HKEY_CURRENT_USER, CLAVE, L"LogPixels", REG_DWORD, &ppp, sizeof ppp) == ERROR_SUCCESS;
    }
    ~PuntosPorPulgada() {
        if (habia_) RegSetKeyValueW(HKEY_CURRENT_USER, CLAVE, L"LogPixels", REG_DWORD, &antes_, sizeof antes_);
        else RegDeleteKeyValueW(HKEY_CURRENT_USER, CLAVE, L"LogPixels");
    }
    bool hecho() const { return hecho_; }

private:
    static constexpr const wchar_t* CLAVE = L"Control Panel\\Desktop";
    DWORD antes_ = 0;
    bool habia_ = false;
    bool hecho_ = false;
};

// Runs this test program with a filter and an environment variable; its output and exit code.
inline std::pair<std::string, DWORD> correr_esta_prueba(const std::wstring& filtro, const std::wstring& variable) {
    wchar_t programa[MAX_PATH];
    GetModuleFileNameW(nullptr, programa, MAX_PATH);
    const std::string salida = nombre_temporal("hija.txt");
    const std::wstring ruta = ruta_z(salida);
    SECURITY_ATTRIBUTES heredable{sizeof heredable, nullptr, TRUE};
    HANDLE archivo = CreateFileW(ruta.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &heredable, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdOutput = inicio.hStdError = archivo;
    std::wstring linea = L"\"" + std::wstring(programa) + L"\" --gtest_filter=" + filtro;
    _wputenv(variable.c_str());
    PROCESS_INFORMATION p{};
    const BOOL empezado = CreateProcessW(programa, linea.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio,
                                         &p);
    _wputenv((variable.substr(0, variable.find(L'=') + 1)).c_str());
    CloseHandle(archivo);
    DWORD codigo = 999;
    if (empezado) {
        if (WaitForSingleObject(p.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(p.hProcess, 998);
        GetExitCodeProcess(p.hProcess, &codigo);
        CloseHandle(p.hProcess);
        CloseHandle(p.hThread);
    }
    std::string texto = leer_archivo(ruta);
    DeleteFileW(ruta.c_str());
    return {texto, codigo};
}

// The target as a program of its own (tests/apoyo/ventana_texto_win32.cpp), read back from the files
// it writes after every change.
class VentanaOtroProceso final : public Destino {
public:
    // `opciones`: more of the program's arguments (--pegar-tras=MS).
    explicit VentanaOtroProceso(const std::wstring& opciones = L"") {
        wchar_t temporal[MAX_PATH] = L"";
        GetTempPathW(MAX_PATH, temporal);
        static std::atomic<int> cuenta{0};
        carpeta_ = std::wstring(temporal) + L"sibra-destino-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(++cuenta);
        CreateDirectoryW(carpeta_.c_str(), nullptr);
        std::wstring programa = ruta_z(SIBRA_VENTANA_TEXTO_WIN32);
        std::wstring linea = L"\"" + programa + L"\" \"--salida=" + carpeta_ + L"\" \"--titulo=" + TITULO + L"\" " +
                             opciones;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(programa.c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return;
        CloseHandle(pi.hThread);
        proceso_ = pi.hProcess;
        esperar_hasta([&] { return tamano_archivo(carpeta_ + L"\\listo.txt") > 0; }, 15000);
        const std::string listo = leer_archivo(carpeta_ + L"\\listo.txt");
        if (!listo.empty()) ventana_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(listo)));
    }
    ~VentanaOtroProceso() override {
        if (proceso_) {
            if (ventana_) PostMessageW(ventana_, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(proceso_, 5000) != WAIT_OBJECT_0) TerminateProcess(proceso_, 99);
            CloseHandle(proceso_);
        }
        for (const wchar_t* nombre : {L"entrada", L"vista", L"solo-lectura", L"contrasena", L"listo"})
            DeleteFileW((carpeta_ + L"\\" + nombre + L".txt").c_str());
        RemoveDirectoryW(carpeta_.c_str());
    }
    VentanaOtroProceso(const VentanaOtroProceso&) = delete;
    VentanaOtroProceso& operator=(const VentanaOtroProceso&) = delete;

    bool lista() const { return ventana_ != nullptr; }
    HWND ventana() const override { return ventana_; }
    HWND control(Control c) const override { return GetDlgItem(ventana_, 100 + c); }
    const char* programa() const override { return "ventana_texto_win32.exe"; }
    const char* titulo() const override { return "Ventana de otro proceso ñ ✓"; }
    void enfocar(Control c) override {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(ventana_, WM_APP, static_cast<WPARAM>(c), 0, SMTO_ABORTIFHUNG, 5000, &r);
    }
    // The program copies the control's whole text to the clipboard, as its user would.
    void copiar(Control c) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(ventana_, WM_APP + 1, static_cast<WPARAM>(c), 0, SMTO_ABORTIFHUNG, 5000, &r);
    }
    // The file the program writes the control's text to.
    std::wstring archivo(Control c) const {
        static const wchar_t* const nombres[] = {L"entrada", L"vista", L"solo-lectura", L"contrasena"};
        return carpeta_ + L"\\" + nombres[c] + L".txt";
    }
    // What the program wrote of the control, as UTF-16.
    std::wstring texto(Control c) const override {
        const std::string s = leer_archivo(archivo(c));
        if (s.empty()) return {};
        const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
        std::wstring w(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
        return w;
    }

private:
    static constexpr const wchar_t* TITULO = L"Ventana de otro proceso ñ ✓";
    std::wstring carpeta_;
    HANDLE proceso_ = nullptr;
    HWND ventana_ = nullptr;
};

// Pumps this thread's messages until the condition holds or `ms` have passed: the wait of a thread
// that owns windows (a tray icon's menu runs inside its messages).
inline bool bombear_hasta(const std::function<bool()>& condicion, int ms) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condicion()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// A tray icon of wine's docked in the session's XEmbed tray: its size and its place on the root window.
struct Acople {
    int ancho = 0, alto = 0, x = 0, y = 0;
};

// In `xwininfo -root -tree`: a window of wine's (class explorer.exe) nested below trayer's panel (the
// window whose class is trayer; the window manager may have put it in a frame of its own).
inline std::optional<Acople> acople_en_trayer(const std::string& arbol) {
    std::istringstream lineas(arbol);
    std::string l;
    std::size_t sangria_trayer = std::string::npos;
    while (std::getline(lineas, l)) {
        const std::size_t sangria = l.find_first_not_of(' ');
        if (sangria == std::string::npos) continue;
        if (l.find("\"trayer\")") != std::string::npos) {
            sangria_trayer = sangria;
            continue;
        }
        if (sangria_trayer == std::string::npos) continue;
        if (sangria <= sangria_trayer) {
            sangria_trayer = std::string::npos;
            continue;
        }
        if (l.find("\"explorer.exe\")") == std::string::npos) continue;
        Acople a;
        const std::size_t geometria = l.find(")  ");
        if (geometria == std::string::npos) continue;
        int rx = 0, ry = 0;
        if (std::sscanf(l.c_str() + geometria + 3, "%dx%d+%d+%d +%d+%d", &a.ancho, &a.alto, &rx, &ry, &a.x, &a.y) == 6)
            return a;
    }
    return std::nullopt;
}

// The X window tree, asked for again (pumping this thread's messages) until a tray icon has docked,
// for up to 20 s. `hay_trayer` says whether the session has trayer at all.
inline std::optional<Acople> esperar_acople_en_trayer(bool* hay_trayer) {
    const std::string arbol = nombre_temporal("arbol");
    const std::wstring arbol_z = ruta_z(arbol);
    std::optional<Acople> acople;
    *hay_trayer = true;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!acople && *hay_trayer && std::chrono::steady_clock::now() < fin) {
        DeleteFileW(arbol_z.c_str());
        if (!correr_en_linux("{ command -v trayer >/dev/null || echo sin-trayer; xwininfo -root -tree; } > " + arbol +
                             ".tmp; mv " + arbol + ".tmp " + arbol))
            break;
        if (!bombear_hasta([&] { return tamano_archivo(arbol_z) > 0; }, 10000)) break;
        const std::string visto = leer_archivo(arbol_z);
        *hay_trayer = !visto.starts_with("sin-trayer");
        acople = acople_en_trayer(visto);
        if (!acople) bombear_hasta([] { return false; }, 200);
    }
    DeleteFileW(arbol_z.c_str());
    return acople;
}

// Waits up to `ms` (pumping this thread's messages) until no icon of wine's is docked in trayer.
inline bool esperar_sin_acople_en_trayer(int ms) {
    const std::string arbol = nombre_temporal("arbol-vacio");
    const std::wstring arbol_z = ruta_z(arbol);
    bool vacio = false;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!vacio && std::chrono::steady_clock::now() < fin) {
        DeleteFileW(arbol_z.c_str());
        if (!correr_en_linux("xwininfo -root -tree > " + arbol + ".tmp; mv " + arbol + ".tmp " + arbol)) break;
        if (!bombear_hasta([&] { return tamano_archivo(arbol_z) > 0; }, 10000)) break;
        vacio = !acople_en_trayer(leer_archivo(arbol_z));
        if (!vacio) bombear_hasta([] { return false; }, 200);
    }
    DeleteFileW(arbol_z.c_str());
    return vacio;
}

inline bool Destino::traer_al_frente(Control c) {
    enfocar(c);
    const bool en_win32 = esperar_hasta([&] { return GetForegroundWindow() == ventana(); }, 2000);
    // The window manager may have given the X focus to another window meanwhile, and wine follows it:
    // the X side's active window must be this one too, or it is activated from there.
    std::string prefijo;
    for (const char* t = titulo(); *t && static_cast<unsigned char>(*t) < 0x80; ++t) prefijo += *t;
    while (!prefijo.empty() && prefijo.back() == ' ') prefijo.pop_back();
    const std::string marca = nombre_temporal("activada");
    const std::wstring marca_z = ruta_z(marca);
    DeleteFileW(marca_z.c_str());
    if (!correr_en_linux("n=$(xdotool getactivewindow getwindowname 2>/dev/null); case $n in '" + prefijo +
                         "'*) ;; *) timeout 5 xdotool search --name '^" + prefijo +
                         "' windowactivate --sync;; esac; touch " + marca))
        return en_win32;
    esperar_hasta([&] { return tamano_archivo(marca_z) >= 0; }, 10000);
    DeleteFileW(marca_z.c_str());
    enfocar(c);
    return esperar_hasta([&] { return GetForegroundWindow() == ventana(); }, 5000);
}
