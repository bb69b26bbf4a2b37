#pragma once

#include "comun/canal.hpp"
#include "comun/resultado.hpp"
#include "motor/insercion.hpp"
#include "motor/tipos.hpp"

#include <memory>
#include <string>

inline constexpr int PLAZO_VIGILANCIA_S = 20;
inline constexpr int INTERVALO_VIGILANCIA_MS = 400;
inline constexpr int ESTABILIDAD_MS = 1500;

// The body of the watcher thread: for a while after a paste, waits until the pasted field stops
// changing and proposes the first dictated word the user replaced by hand. It watches only the
// field it pasted into, `pegado`, and ends as soon as the focus or the foreground window moves
// elsewhere; what `pegado` does not know is taken from the first read.
void vigilar(const Emisor<PropuestaCorreccion>& emisor_propuestas, const std::string& texto, LectorCampo& lector,
             LugarCampo pegado);

// Starts vigilar on a detached thread for the place of the last paste; fails only when the thread
// cannot be created. Called right after the paste.
Hecho lanzar_vigilante(std::string texto, Emisor<PropuestaCorreccion> emisor_propuestas,
                       std::shared_ptr<LectorCampo> lector);
