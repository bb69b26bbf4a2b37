#pragma once

namespace detalle {

// Takes every tray icon of this process off the notification area. A process that ends without
// destroying its icon leaves a ghost behind until the mouse passes over it, so the process's own ways
// out (leaving, restarting) call this first. Any thread.
void quitar_iconos_bandeja();

}  // namespace detalle
