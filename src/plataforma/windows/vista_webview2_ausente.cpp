// Stand-in for the WebView2 views until their code is built in: start-up takes its error path instead of
// pretending to have worked.
#include "plataforma/windows/vista_web.hpp"

Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2() {
    return fallo("WebView2 no está disponible en esta versión para Windows");
}
