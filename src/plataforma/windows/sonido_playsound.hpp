#pragma once

#include "plataforma/sonido.hpp"

#include <memory>

// PlaySound from memory on a thread of its own, synchronous there: asynchronous playback from memory
// is silent on some systems. A sound asked for while another plays waits for it; of several waiting,
// only the newest plays.
std::unique_ptr<ReproductorSonido> crear_reproductor_playsound();
