#pragma once

#include "plataforma/primer_plano.hpp"

#include <memory>

// The foreground window, its title and the full image path of its process.
std::unique_ptr<PrimerPlano> crear_primer_plano_win32();
