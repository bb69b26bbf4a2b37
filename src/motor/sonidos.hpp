#pragma once

#include <cstdint>
#include <span>

// The five cues, embedded as complete WAV files.
enum class Sonido { Inicio, Fijar, Hecho, Portapapeles, Error };

std::span<const std::uint8_t> bytes_sonido(Sonido sonido);
