// The WebView2 runtime's version from the registry: none under wine, the updater's value when present.
#include "plataforma/windows/version_webview2.hpp"

#include "apoyo_windows.hpp"

#include <gtest/gtest.h>

namespace {

const wchar_t* const CLIENTE = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

void poner_pv(const wchar_t* version) {
    RegSetKeyValueW(HKEY_CURRENT_USER, CLIENTE, L"pv", REG_SZ, version,
                    static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
}

TEST(VersionWebview, SinRuntimeNadaYConElValorDelActualizadorSuVersion) {
    RegDeleteTreeW(HKEY_CURRENT_USER, CLIENTE);
    auto version = crear_version_webview2();
    EXPECT_FALSE(version->version_webview().has_value()) << "wine no trae WebView2";
    poner_pv(L"131.0.2903.70");
    EXPECT_EQ(version->version_webview(), "131.0.2903.70");
    poner_pv(L"0.0.0.0");
    EXPECT_FALSE(version->version_webview().has_value()) << "lo que deja una desinstalación";
    RegDeleteTreeW(HKEY_CURRENT_USER, CLIENTE);
}

}  // namespace
