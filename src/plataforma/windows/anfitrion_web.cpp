// The desktop host of the program: Win32 windows with WebView2 views. A test build started with
// SIBRA_VISTA_PRUEBA set runs with views that load nothing instead, so that the whole program starts where
// no WebView2 runtime exists (wine).
#include "plataforma/escritorio.hpp"
#include "plataforma/windows/vista_web.hpp"
#if SIBRA_AJUSTES_DE_PRUEBA
#include "plataforma/windows/vista_prueba.hpp"
#endif

#include <objbase.h>

#include <cstdlib>

Resultado<std::unique_ptr<AnfitrionWeb>> crear_anfitrion_web() {
    // The windows and their views live on this thread, which WebView2 wants single-threaded for COM. A
    // thread already set up otherwise keeps its own.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#if SIBRA_AJUSTES_DE_PRUEBA
    if (const wchar_t* v = _wgetenv(L"SIBRA_VISTA_PRUEBA"); v && *v)
        return crear_anfitrion_win32(std::make_unique<FabricaVistasPrueba>());
#endif
    auto vistas = crear_fabrica_webview2();
    if (!vistas) return vistas.fallo();
    return crear_anfitrion_win32(std::move(*vistas));
}
