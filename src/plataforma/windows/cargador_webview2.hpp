#pragma once

#include "comun/resultado.hpp"

#include <windows.h>
#include <unknwn.h>

#include <filesystem>
#include <string>

// WebView2's loader, WebView2Loader.dll, which ships beside sibra.exe: it finds the installed runtime
// and starts its browser process. Loaded at run time, never linked, so that a machine without it still
// starts far enough to say so.
struct CargadorWebview2 {
    // CreateCoreWebView2EnvironmentWithOptions; the options and the handler are the SDK's interfaces.
    using CrearEntorno = HRESULT(STDAPICALLTYPE*)(PCWSTR carpeta_navegador, PCWSTR carpeta_datos, IUnknown* opciones,
                                                  IUnknown* al_crear);
    // GetAvailableCoreWebView2BrowserVersionString; the text is freed with CoTaskMemFree.
    using LeerVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR carpeta_navegador, LPWSTR* version);

    CrearEntorno crear_entorno = nullptr;
    LeerVersion leer_version = nullptr;
};

// The loader at `dll`, loaded once per path and kept for the rest of the run. Any thread.
Resultado<CargadorWebview2> cargar_webview2(const std::filesystem::path& dll);
// WebView2Loader.dll beside the running program, and that loader.
std::filesystem::path ruta_cargador_webview2();
Resultado<CargadorWebview2> cargar_webview2();

// The installed runtime's version as the loader reports it, or why there is none.
Resultado<std::string> version_runtime_webview2(const CargadorWebview2& cargador);
