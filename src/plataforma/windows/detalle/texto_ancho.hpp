#pragma once

#include <string>
#include <string_view>

// UTF-8 inside, UTF-16 at the Win32 boundary (the W functions only).
namespace detalle {

std::wstring a_ancho(std::string_view utf8);
std::string de_ancho(std::wstring_view utf16);

// The system's message for a Win32 error code, in UTF-8, followed by the code: "texto (código N)".
// `modulo` names the DLL whose message table holds the code (winhttp.dll for its errors), or none.
std::string texto_error_windows(unsigned long codigo, const wchar_t* modulo = nullptr);

}  // namespace detalle
