#include "plataforma/windows/detalle/texto_ancho.hpp"

#include "comun/texto.hpp"

#include <windows.h>

namespace detalle {

std::wstring a_ancho(std::string_view utf8) {
    const std::u16string u = utf8_a_utf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string de_ancho(std::wstring_view utf16) { return utf16_a_utf8(std::u16string(utf16.begin(), utf16.end())); }

std::string texto_error_windows(unsigned long codigo, const wchar_t* modulo) {
    DWORD banderas = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE m = modulo ? GetModuleHandleW(modulo) : nullptr;
    if (m) banderas |= FORMAT_MESSAGE_FROM_HMODULE;
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(banderas, m, codigo, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring mensaje = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!mensaje.empty() &&
           (mensaje.back() == L'\n' || mensaje.back() == L'\r' || mensaje.back() == L' ' || mensaje.back() == L'.'))
        mensaje.pop_back();
    std::string texto = mensaje.empty() ? "error de Windows" : de_ancho(mensaje);
    return texto + " (código " + std::to_string(codigo) + ")";
}

}  // namespace detalle
