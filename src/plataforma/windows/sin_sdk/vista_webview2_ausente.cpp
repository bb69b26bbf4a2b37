// Built instead of the WebView2 view when its SDK could not be restored: the program starts as far as
// its windows and says why it stops there.
#include "plataforma/windows/vista_webview2.hpp"

namespace {
const char* const SIN_SDK = "la vista web de WebView2 no está disponible: esta versión se construyó sin su SDK";
}

Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2(const std::filesystem::path&) {
    return fallo(SIN_SDK);
}
Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2() { return fallo(SIN_SDK); }
