#pragma once

#include "comun/resultado.hpp"
#include "plataforma/escritorio.hpp"
#include "plataforma/icono_bandeja.hpp"

#include <cstdint>
#include <string>
#include <vector>

// What tests, benchmarks and tools read of the system's own platform objects beyond the production
// interfaces. The system's implementations provide it in test builds only (SIBRA_AJUSTES_DE_PRUEBA);
// the program itself never includes this header.

// A window's native identifier (an X11 window id, an HWND), 0 when it has none yet. UI thread.
class InspeccionVentana {
public:
    virtual ~InspeccionVentana() = default;
    virtual std::uint64_t identificador() const = 0;
};

// The tray menu as the icon's views show it. UI thread.
class InspeccionBandeja {
public:
    virtual ~InspeccionBandeja() = default;
    // Read back from the icon's own model.
    virtual std::vector<EntradaMenu> menu() const = 0;
    // Chooses an enabled item as a click would; false when there is no such enabled item.
    virtual bool elegir(const std::string& id) = 0;
};

// The inspection side of a system window or tray icon; null for an object that has none (a fake).
inline const InspeccionVentana* inspeccionar(const VentanaNativa& ventana) {
    return dynamic_cast<const InspeccionVentana*>(&ventana);
}
inline InspeccionBandeja* inspeccionar(IconoBandeja& icono) { return dynamic_cast<InspeccionBandeja*>(&icono); }

// Sends one request line to the running instance and returns its answer.
Resultado<std::string> pedir_a_instancia(const std::string& pedido);
