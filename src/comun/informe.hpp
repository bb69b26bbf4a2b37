#pragma once

#include <string_view>

// Where errors that nobody above can act on are reported, with the place they happened, so that none is
// dropped without a trace. Start-up points it at the log (the standard error stream for a line the log
// cannot take); until then, and in tests that set nothing, the
// reports go to the standard error stream. Callable from any thread.

using Informador = void (*)(std::string_view mensaje) noexcept;

void fijar_informador(Informador informador) noexcept;

void informar(std::string_view mensaje) noexcept;

// For a catch block: reports "<lugar>: <what the exception in flight says>". `lugar` starts with the
// log tag of the activity, e.g. "[verifica] la verificación del pegado".
void informar_excepcion(std::string_view lugar) noexcept;
