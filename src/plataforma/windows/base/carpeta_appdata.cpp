#include "plataforma/carpeta.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

namespace fs = std::filesystem;

// The wide calls only: the narrow environment comes in the ANSI code page and loses letters such as
// the é of a profile folder named José.
std::optional<fs::path> carpeta_base_usuario() {
    const wchar_t* v = _wgetenv(L"APPDATA");
    if (v == nullptr || *v == L'\0') return std::nullopt;
    return fs::path(v);
}

std::optional<fs::path> carpeta_datos_aplicaciones() {
    PWSTR ruta = nullptr;
    std::optional<fs::path> carpeta;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &ruta)) && ruta)
        carpeta = fs::path(ruta);
    CoTaskMemFree(ruta);
    return carpeta;
}
