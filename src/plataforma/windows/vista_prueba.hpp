#pragma once

// A view that loads nothing: it reports each page as loaded, takes every message, and records what it
// is given. Like the WebView2 view, it has a child window in a focusable window and none in a pop-up,
// which hands it the mouse instead. The desktop host's tests use it, and a test build of the program can run with it
// where no WebView2 runtime exists (wine).

#include "plataforma/windows/vista_web.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the views of one factory were given. Any thread.
class RegistroVistas {
public:
    struct Vista {
        HWND ventana = nullptr;
        std::string etiqueta;
        std::string direccion;
        std::vector<RECT> areas;            // every `ajustar`, in order
        std::vector<double> escalas;        // the scale of each of them
        std::vector<bool> mostrada;         // every `mostrar`, in order
        int enfoques = 0;                   // calls of `enfocar`
        std::vector<std::string> mensajes;  // every `entregar`, in order
        std::vector<UINT> raton;            // every mouse message handed over, in order
    };

    std::vector<Vista> vistas() const;
    // The view of the window labelled `etiqueta`, if there is one.
    std::optional<Vista> vista(const std::string& etiqueta) const;
    bool recursos_servidos() const;

private:
    friend class VistaPrueba;
    friend class FabricaVistasPrueba;
    template <class F>
    void cambiar(std::size_t indice, F cambio) {
        std::lock_guard c(candado_);
        cambio(vistas_[indice]);
    }

    mutable std::mutex candado_;
    std::vector<Vista> vistas_;
    bool recursos_ = false;
};

class FabricaVistasPrueba final : public FabricaVistas {
public:
    FabricaVistasPrueba() : registro_(std::make_shared<RegistroVistas>()) {}
    std::shared_ptr<const RegistroVistas> registro() const { return registro_; }

    std::string origen() const override { return "https://sibra.localhost"; }
    void servir_recursos(ProveedorRecursos proveedor) override;
    Resultado<std::unique_ptr<VistaWeb>> crear(HWND ventana, const OpcionesVentana& opciones,
                                               ReceptorVentana& receptor) override;

private:
    std::shared_ptr<RegistroVistas> registro_;
};
