#pragma once

#include <string>
#include <string_view>

// Text at the Win32 boundary is UTF-16, UTF-8 inside. Invalid sequences become U+FFFD.
std::wstring a_utf16(std::string_view utf8);
std::string a_utf8(std::wstring_view utf16);

// The system's text for an error code (GetLastError, an HRESULT), without the trailing line break, and
// the code itself.
std::string texto_error_windows(unsigned long codigo);
