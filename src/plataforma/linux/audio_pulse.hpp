#pragma once

#include "plataforma/audio.hpp"

#include <memory>

// The default source of the PulseAudio server (or pipewire-pulse). A server that is not running is
// never started or waited for.
std::unique_ptr<Microfono> crear_microfono_pulse();
