#pragma once

#include "comun/resultado.hpp"
#include "plataforma/entrada.hpp"

#include <memory>

// Synthetic keys through XTest on a display connection of their own. Control is the right Control
// key, so that our own key listener (which watches the left one) never takes a paste for the user's
// combination.
Resultado<std::unique_ptr<EntradaSintetica>> crear_entrada_xtest();
