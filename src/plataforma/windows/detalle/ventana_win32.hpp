#pragma once

// One top-level window of the Win32 desktop host, with the view that fills it. UI thread only.

#include "plataforma/windows/vista_web.hpp"

#include <memory>

namespace detalle {

// The window, built hidden unless the options say otherwise, with its view from `vistas`.
Resultado<std::unique_ptr<VentanaNativa>> crear_ventana_win32(FabricaVistas& vistas, const OpcionesVentana& opciones,
                                                              ReceptorVentana& receptor);

}  // namespace detalle
