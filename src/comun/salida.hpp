#pragma once

#include <functional>

// What the program changed outside itself and puts back when it leaves (a desktop setting it switched
// on, for one). The process ends with terminar_proceso, which runs these first; a restart runs them too.
// Any thread.

// Registers `deshacer` to run once at the end. False when the process is already ending: the change
// must then not be made, since nothing would undo it.
[[nodiscard]] bool deshacer_al_salir(std::function<void()> deshacer);

// Runs what was registered, newest first, each once; later calls and later registrations do nothing.
// An action that throws is reported and the others still run.
void deshacer_cambios() noexcept;
