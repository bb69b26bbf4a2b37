#pragma once

#include "plataforma/sonido.hpp"

#include <memory>

// Plays through the PulseAudio server (or pipewire-pulse), one stream per sound, mixed by the server.
// Connects at the first sound and again after the server went away; a server that is not running is
// never started or waited for, and the sound is then dropped.
std::unique_ptr<ReproductorSonido> crear_reproductor_pulse();
