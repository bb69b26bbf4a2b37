#include "plataforma/windows/primer_plano_win32.hpp"

#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>

#include <vector>

namespace {

std::string titulo_de(HWND ventana) {
    const int largo = GetWindowTextLengthW(ventana);
    if (largo <= 0) return {};
    std::wstring t(static_cast<std::size_t>(largo) + 1, L'\0');
    const int n = GetWindowTextW(ventana, t.data(), largo + 1);
    t.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return detalle::de_ancho(t);
}

std::string ruta_de(DWORD pid) {
    HANDLE proceso = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!proceso) return {};
    // Long paths go past MAX_PATH; the call says so by failing with a short buffer.
    std::string ruta;
    for (DWORD capacidad = MAX_PATH; capacidad <= 32768; capacidad *= 4) {
        std::vector<wchar_t> buf(capacidad);
        DWORD n = capacidad;
        if (QueryFullProcessImageNameW(proceso, 0, buf.data(), &n)) {
            ruta = detalle::de_ancho(std::wstring_view(buf.data(), n));
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
    CloseHandle(proceso);
    return ruta;
}

class PrimerPlanoWin32 final : public PrimerPlano {
public:
    DatosPrimerPlano leer() override {
        DatosPrimerPlano d;
        HWND ventana = GetForegroundWindow();
        if (!ventana) return d;
        d.ventana = reinterpret_cast<std::uintptr_t>(ventana);
        d.titulo = titulo_de(ventana);
        DWORD pid = 0;
        GetWindowThreadProcessId(ventana, &pid);
        d.pid = static_cast<long>(pid);
        d.propia = pid != 0 && pid == GetCurrentProcessId();
        if (pid != 0) d.ruta = ruta_de(pid);
        return d;
    }
};

}  // namespace

std::unique_ptr<PrimerPlano> crear_primer_plano_win32() { return std::make_unique<PrimerPlanoWin32>(); }
