#pragma once

#include "datos/comandos.hpp"
#include "marco/aplicacion.hpp"

// The pages' command dispatcher as the framework's command handler.
marco::ManejadorComandos manejador_comandos(EntornoComandos entorno);
