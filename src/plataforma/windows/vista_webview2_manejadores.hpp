#pragma once

// What the WebView2 view does with each event of the SDK, apart from the view, so that tests call it
// with objects of their own implementing the SDK's interfaces.

#include "plataforma/escritorio.hpp"
#include "plataforma/windows/vista_web.hpp"
#include "plataforma/windows/vista_webview2_com.hpp"

#include <dcomp.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace webview2 {

// Our own pages' origin in the views.
inline constexpr const char* ORIGEN = "https://sibra.localhost";

// The path of an address of our own origin ("/index.html" for ".../index.html?a#b", "/" for the bare
// origin); nothing for any other address.
std::optional<std::string> ruta_propia(const std::string& direccion);

// WebResourceRequested: a request of our origin is answered from `proveedor`, with the content type it
// gives, or 404 when it has nothing. Requests of other addresses are left alone.
HRESULT servir_recurso(ICoreWebView2Environment* entorno, ICoreWebView2WebResourceRequestedEventArgs* args,
                       const ProveedorRecursos& proveedor);

// WebMessageReceived: the envelope {"id":N,"texto":"…"} that the transport script posts. A message of
// our own page reaches the receptor; its reply goes back through `enviar` as the text of a web message.
// Messages of other pages, and anything else, are dropped.
HRESULT recibir_mensaje(ICoreWebView2WebMessageReceivedEventArgs* args, ReceptorVentana& receptor,
                        std::function<void(const std::string&)> enviar);
// The reply's web message: {"tipo":"respuesta","id":N,"bien":…,"texto":"…"}.
std::string sobre_respuesta(std::uint64_t id, bool bien, const std::string& texto);

// NavigationStarting (page and frames): the receptor decides; what it refuses is cancelled. True when
// the navigation goes on.
bool decidir_navegacion(ICoreWebView2NavigationStartingEventArgs* args, ReceptorVentana& receptor);
// NewWindowRequested: never a new window; the address goes to the receptor (the maker's links open in
// the browser).
HRESULT decidir_ventana_nueva(ICoreWebView2NewWindowRequestedEventArgs* args, ReceptorVentana& receptor);

// NavigationCompleted: false for a navigation that was cancelled (one we refused), which leaves the
// page where it was.
bool navegacion_terminada(ICoreWebView2NavigationCompletedEventArgs* args);

// ProcessFailed: a page process that died or hangs reloads the page; a browser process that died takes
// the view (and the environment) with it, so the view is made again.
enum class Recuperacion { Nada, Recargar, Recrear };
Recuperacion recuperacion_de(ICoreWebView2ProcessFailedEventArgs* args);

// Installed in every document before its own scripts: `window.__sibra.transporte(texto)` posts the
// page's message and returns the promise of its reply; the host's other web messages go to
// `window.__sibra.recibir(m)`, kept in order until the page's script has defined it.
extern const wchar_t* const GUION_TRANSPORTE;

// The views over the environment that `crear_entorno` starts making (the loader's call, or a test's):
// it calls back the handler it is given, once. The views of the windows that never take the focus are
// hosted on a visual of a DirectComposition device that `crear_composicion` makes, one per view.
// UI thread only.
using CrearEntorno = std::function<HRESULT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>;
using CrearComposicion = std::function<HRESULT(IDCompositionDevice**)>;
std::unique_ptr<FabricaVistas> fabrica_con_entorno(CrearEntorno crear_entorno, CrearComposicion crear_composicion);

// SendMouseInput's arguments for a mouse message of the window that hosts a view by composition: the
// message is the kind, wParam's MK_ flags the keys, the wheel's delta or the X button the data, and the
// point is in the view's coordinates (`origen`: the view's top left in the window's client area). The
// wheels' points come in screen coordinates, so `ventana` turns them. Nothing for other messages.
struct EntradaRaton {
    COREWEBVIEW2_MOUSE_EVENT_KIND tipo;
    COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS teclas;
    UINT32 datos;
    POINT punto;
};
std::optional<EntradaRaton> entrada_raton(HWND ventana, UINT mensaje, WPARAM wp, LPARAM lp, POINT origen);

// Messages to the page while the view is not ready (not made yet, or reloading after a crash) wait, in
// order, and leave when it is.
class Entregas {
public:
    using Publicar = std::function<bool(const std::string&)>;  // posts one; false when it could not
    void entregar(const std::string& mensaje, std::function<void(bool)> hecho);
    // Ready: what waits leaves through `publicar`, and so does everything after, until no_lista().
    void lista(Publicar publicar);
    void no_lista();
    std::size_t esperando() const { return cola_.size(); }

private:
    struct Pendiente {
        std::string mensaje;
        std::function<void(bool)> hecho;
    };
    Publicar publicar_;
    std::deque<Pendiente> cola_;
};

}  // namespace webview2
