// The installed WebView2 runtime's version: what the loader beside the program reports (the runtime it
// would start), else what the runtime's updater records: the value "pv" of its client key, machine-wide
// (either registry view) or for this user. Wine has none.
#include "plataforma/windows/version_webview2.hpp"

#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/cargador_webview2.hpp"

#include <windows.h>

namespace {

const wchar_t* const CLAVE_RUNTIME =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> leer_pv(HKEY raiz, REGSAM vista) {
    HKEY clave = nullptr;
    if (RegOpenKeyExW(raiz, CLAVE_RUNTIME, 0, KEY_QUERY_VALUE | vista, &clave) != ERROR_SUCCESS) return std::nullopt;
    wchar_t valor[128] = {};
    DWORD bytes = sizeof valor - sizeof(wchar_t);
    DWORD tipo = 0;
    const LSTATUS r = RegQueryValueExW(clave, L"pv", nullptr, &tipo, reinterpret_cast<BYTE*>(valor), &bytes);
    RegCloseKey(clave);
    if (r != ERROR_SUCCESS || tipo != REG_SZ) return std::nullopt;
    std::wstring texto(valor, bytes / sizeof(wchar_t));
    while (!texto.empty() && texto.back() == L'\0') texto.pop_back();
    // An uninstalled runtime leaves "0.0.0.0" behind.
    if (texto.empty() || texto == L"0.0.0.0") return std::nullopt;
    return a_utf8(texto);
}

class VersionWebview2 final : public VersionWebview {
public:
    std::optional<std::string> version_webview() override {
        if (auto cargador = cargar_webview2())
            if (auto v = version_runtime_webview2(*cargador)) return std::move(v).valor();
        if (auto v = leer_pv(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY)) return v;
        if (auto v = leer_pv(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY)) return v;
        return leer_pv(HKEY_CURRENT_USER, 0);
    }
};

}  // namespace

std::unique_ptr<VersionWebview> crear_version_webview2() { return std::make_unique<VersionWebview2>(); }
