#include "motor/sonidos.hpp"

#include <cstddef>

extern const std::uint8_t sonido_inicio_wav[];
extern const std::size_t sonido_inicio_wav_largo;
extern const std::uint8_t sonido_fijar_wav[];
extern const std::size_t sonido_fijar_wav_largo;
extern const std::uint8_t sonido_hecho_wav[];
extern const std::size_t sonido_hecho_wav_largo;
extern const std::uint8_t sonido_portapapeles_wav[];
extern const std::size_t sonido_portapapeles_wav_largo;
extern const std::uint8_t sonido_error_wav[];
extern const std::size_t sonido_error_wav_largo;

std::span<const std::uint8_t> bytes_sonido(Sonido sonido) {
    switch (sonido) {
        case Sonido::Inicio: return {sonido_inicio_wav, sonido_inicio_wav_largo};
        case Sonido::Fijar: return {sonido_fijar_wav, sonido_fijar_wav_largo};
        case Sonido::Hecho: return {sonido_hecho_wav, sonido_hecho_wav_largo};
        case Sonido::Portapapeles: return {sonido_portapapeles_wav, sonido_portapapeles_wav_largo};
        case Sonido::Error: return {sonido_error_wav, sonido_error_wav_largo};
    }
    return {};
}
