#pragma once

#include "plataforma/fabrica.hpp"

// For the platform factories only: the pieces every platform builds the same way, from its own
// constructors, once the pieces the program cannot do without have started.
void crear_piezas_comunes(Plataforma& p);
