#pragma once

// The seam between a Win32 window of the desktop host and the web content inside it. The window
// shell (frame, pop-up styles, placement, the UI thread's message loop) owns the HWND; a view fills its
// client area. The shell runs anywhere wine does; the WebView2 view needs the runtime, so tests run the
// shell with a view that loads nothing.

#include "comun/resultado.hpp"
#include "plataforma/escritorio.hpp"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

class VistaWeb {
public:
    virtual ~VistaWeb() = default;
    // The window's client area changed (physical pixels, client coordinates), or its monitor's scale.
    virtual void ajustar(const RECT& area, double escala) = 0;
    // The window was shown or hidden.
    virtual void mostrar(bool si) = 0;
    // Moves the keyboard focus into the page (a focusable window that was presented).
    virtual void enfocar() = 0;
    // Calls the page's `window.__sibra.recibir(mensaje)`; `hecho` (UI thread) learns whether it could.
    // Messages given before the view is ready wait for it, in order.
    virtual void entregar(const std::string& mensaje, std::function<void(bool entregado)> hecho) = 0;
    // The address the view shows now.
    virtual std::string direccion() const = 0;
    // A mouse message of the window (WM_MOUSEMOVE … WM_MOUSEHWHEEL, WM_MOUSELEAVE), for a view that has
    // no window of its own to receive it; true when the view took it.
    virtual bool raton(UINT mensaje, WPARAM wp, LPARAM lp) {
        (void)mensaje, (void)wp, (void)lp;
        return false;
    }
    // WM_SETCURSOR over the client area: true when the view set the cursor it wants.
    virtual bool poner_cursor() { return false; }
};

// Makes the views of every window of the run. UI thread only.
class FabricaVistas {
public:
    virtual ~FabricaVistas() = default;
    // Origin of our own pages in these views, e.g. "https://sibra.localhost".
    virtual std::string origen() const = 0;
    // Registers the provider of our own origin's resources; called once, before any view.
    virtual void servir_recursos(ProveedorRecursos proveedor) = 0;
    // The view inside `ventana`, loading `opciones.direccion`. Page messages, loads, navigations and
    // the like reach `receptor` on the UI thread; the receptor outlives the view.
    virtual Resultado<std::unique_ptr<VistaWeb>> crear(HWND ventana, const OpcionesVentana& opciones,
                                                       ReceptorVentana& receptor) = 0;
};

// The WebView2 views. Fails, with the text the start-up error shows, when the runtime or its loader
// is missing.
Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2();

// The Win32 desktop host: its windows get their views from `vistas`.
Resultado<std::unique_ptr<AnfitrionWeb>> crear_anfitrion_win32(std::unique_ptr<FabricaVistas> vistas);
