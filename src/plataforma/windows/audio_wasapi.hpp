#pragma once

#include "plataforma/audio.hpp"

#include <memory>

// The default capture device through WASAPI in shared mode. The layout offered is 16 kHz mono, which
// the system converts to from whatever the device gives; where it refuses, the device's own mix format.
// Each stream reads on a thread of its own.
std::unique_ptr<Microfono> crear_microfono_wasapi();
