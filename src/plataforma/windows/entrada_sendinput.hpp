#pragma once

#include "comun/resultado.hpp"
#include "plataforma/entrada.hpp"

#include <memory>

// Synthetic keys through SendInput, all the events of a call in one SendInput call. Control is the
// generic VK_CONTROL, which the keyboard hook sees marked as injected.
Resultado<std::unique_ptr<EntradaSintetica>> crear_entrada_sendinput();
