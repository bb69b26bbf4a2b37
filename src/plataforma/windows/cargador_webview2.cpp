#include "plataforma/windows/cargador_webview2.hpp"

#include "plataforma/windows/base/texto_windows.hpp"

#include <map>
#include <mutex>

namespace fs = std::filesystem;

Resultado<CargadorWebview2> cargar_webview2(const fs::path& dll) {
    static std::mutex candado;
    static auto* cargados = new std::map<fs::path, CargadorWebview2>();
    std::lock_guard<std::mutex> c(candado);
    if (auto it = cargados->find(dll); it != cargados->end()) return it->second;
    // A full path, and only the system folder for what the loader itself needs: no DLL of the current
    // folder or of PATH is picked up instead.
    HMODULE modulo = LoadLibraryExW(dll.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!modulo)
        return fallo("el cargador de WebView2 (WebView2Loader.dll) no está disponible: " +
                     texto_error_windows(GetLastError()));
    CargadorWebview2 cargador;
    cargador.crear_entorno = reinterpret_cast<CargadorWebview2::CrearEntorno>(
        reinterpret_cast<void*>(GetProcAddress(modulo, "CreateCoreWebView2EnvironmentWithOptions")));
    cargador.leer_version = reinterpret_cast<CargadorWebview2::LeerVersion>(
        reinterpret_cast<void*>(GetProcAddress(modulo, "GetAvailableCoreWebView2BrowserVersionString")));
    if (!cargador.crear_entorno || !cargador.leer_version) {
        FreeLibrary(modulo);
        return fallo("el cargador de WebView2 (WebView2Loader.dll) no está disponible: le faltan sus funciones");
    }
    (*cargados)[dll] = cargador;
    return cargador;
}

fs::path ruta_cargador_webview2() {
    std::wstring ruta(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
        if (n == 0) return {};
        if (n < ruta.size()) {
            ruta.resize(n);
            break;
        }
        ruta.resize(ruta.size() * 2);
    }
    return fs::path(ruta).parent_path() / L"WebView2Loader.dll";
}

Resultado<CargadorWebview2> cargar_webview2() { return cargar_webview2(ruta_cargador_webview2()); }

Resultado<std::string> version_runtime_webview2(const CargadorWebview2& cargador) {
    LPWSTR version = nullptr;
    const HRESULT hr = cargador.leer_version(nullptr, &version);
    std::string texto = version ? a_utf8(version) : std::string();
    if (version) CoTaskMemFree(version);
    if (FAILED(hr) || texto.empty())
        return fallo("el runtime de WebView2 no está disponible" +
                     (FAILED(hr) ? ": " + texto_error_windows(static_cast<unsigned long>(hr)) : std::string()));
    return texto;
}
