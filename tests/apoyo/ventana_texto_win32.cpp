// A Win32 window with text fields of every kind, the user's program in the Windows desktop and
// whole-program tests: its own process, as a real target is.
//
//   ventana_texto_win32 --salida=CARPETA [--titulo=TITULO] [--campo=NOMBRE] [--pegar-tras=MS]
//
// Fields (NOMBRE): entrada (a one-line edit box), vista (a multi-line edit), solo-lectura (a read-only
// edit), contrasena (a password edit).
// --salida  a folder where each field's whole text is written, in UTF-8, to NOMBRE.txt after every
//           change (a temporary file, then a rename), and where "listo.txt" appears, holding the
//           window's handle, once the window is shown with the field focused.
// --titulo  the window title ("Ventana de texto" by default).
// --campo   the field that has the focus at start (entrada by default).
// --pegar-tras  a Ctrl+V is handled MS milliseconds after it came, as a busy program does.
// Orders come as window messages: WM_APP with the field's index in wParam brings the window to the
// front and focuses that field; WM_APP + 1 with a field's index copies that field's whole text to the
// clipboard, as the user's Ctrl+A, Ctrl+C; WM_SETTEXT to a field replaces its text; WM_CLOSE quits.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

const wchar_t* const NOMBRES[] = {L"entrada", L"vista", L"solo-lectura", L"contrasena"};
constexpr int CAMPOS = 4;

HWND campos[CAMPOS] = {};
std::wstring carpeta;
int pegar_tras_ms = 0;
HWND pegar_en = nullptr;  // the field of a Ctrl+V not handled yet
constexpr UINT_PTR TEMPORIZADOR_PEGAR = 1;

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void escribir(const std::wstring& nombre, const std::string& contenido) {
    const std::wstring ruta = carpeta + L"\\" + nombre;
    const std::wstring temporal = ruta + L".tmp";
    HANDLE h = CreateFileW(temporal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    WriteFile(h, contenido.data(), static_cast<DWORD>(contenido.size()), &n, nullptr);
    CloseHandle(h);
    // A reader that holds the file open without sharing its deletion makes the rename fail for a moment.
    for (int i = 0; i < 200 && !MoveFileExW(temporal.c_str(), ruta.c_str(), MOVEFILE_REPLACE_EXISTING); ++i) Sleep(5);
}

void exportar(int i) {
    // A password field's text is the test's own; it is written like the others.
    const int largo = GetWindowTextLengthW(campos[i]);
    std::wstring t(static_cast<std::size_t>(largo) + 1, L'\0');
    t.resize(static_cast<std::size_t>(GetWindowTextW(campos[i], t.data(), largo + 1)));
    escribir(std::wstring(NOMBRES[i]) + L".txt", utf8(t));
}

LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_APP:
            if (wp < CAMPOS) {
                SetForegroundWindow(w);
                SetFocus(campos[wp]);
            }
            return 0;
        case WM_APP + 1:
            if (wp < CAMPOS) {
                SendMessageW(campos[wp], EM_SETSEL, 0, -1);
                SendMessageW(campos[wp], WM_COPY, 0, 0);
            }
            return 0;
        case WM_TIMER:
            if (wp == TEMPORIZADOR_PEGAR) {
                KillTimer(w, TEMPORIZADOR_PEGAR);
                if (pegar_en) SendMessageW(pegar_en, WM_PASTE, 0, 0);
                pegar_en = nullptr;
            }
            return 0;
        case WM_COMMAND:
            if (HIWORD(wp) == EN_CHANGE && LOWORD(wp) >= 100 && LOWORD(wp) < 100 + CAMPOS) exportar(LOWORD(wp) - 100);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

std::wstring argumento(const wchar_t* nombre, const wchar_t* omision) {
    int n = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
    std::wstring r = omision;
    const std::wstring prefijo = std::wstring(L"--") + nombre + L"=";
    for (int i = 1; args && i < n; ++i)
        if (std::wstring(args[i]).starts_with(prefijo)) r = args[i] + prefijo.size();
    LocalFree(args);
    return r;
}

}  // namespace

int main() {
    carpeta = argumento(L"salida", L"");
    if (carpeta.empty()) return 2;
    const std::wstring titulo = argumento(L"titulo", L"Ventana de texto");
    const std::wstring campo = argumento(L"campo", L"entrada");
    pegar_tras_ms = _wtoi(argumento(L"pegar-tras", L"0").c_str());
    int inicial = 0;
    for (int i = 0; i < CAMPOS; ++i)
        if (campo == NOMBRES[i]) inicial = i;

    WNDCLASSW c{};
    c.lpfnWndProc = proc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = L"SibraVentanaTexto";
    RegisterClassW(&c);
    HWND ventana = CreateWindowExW(0, c.lpszClassName, titulo.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 520,
                                   420, nullptr, nullptr, c.hInstance, nullptr);
    const DWORD estilos[CAMPOS] = {ES_AUTOHSCROLL, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL,
                                   ES_AUTOHSCROLL | ES_READONLY, ES_AUTOHSCROLL | ES_PASSWORD};
    for (int i = 0; i < CAMPOS; ++i) {
        campos[i] = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | estilos[i], 10,
                                    10 + i * 90, 480, i == 1 ? 80 : 30, ventana,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + i)), c.hInstance, nullptr);
        // No limit: a long dictation lands whole.
        SendMessageW(campos[i], EM_SETLIMITTEXT, 0, 0);
        exportar(i);
    }
    SetForegroundWindow(ventana);
    SetFocus(campos[inicial]);
    escribir(L"listo.txt", std::to_string(reinterpret_cast<std::uintptr_t>(ventana)));
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (pegar_tras_ms > 0 && m.message == WM_KEYDOWN && m.wParam == 'V' && GetKeyState(VK_CONTROL) < 0) {
            pegar_en = m.hwnd;
            SetTimer(ventana, TEMPORIZADOR_PEGAR, static_cast<UINT>(pegar_tras_ms), nullptr);
            continue;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
