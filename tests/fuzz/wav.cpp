// RIFF/WAVE files as the sound player walks their chunks.
#include "plataforma/linux/detalle/wav.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    auto pcm = leer_wav({datos, largo});
    if (pcm) {
        // The samples lie inside the input.
        if (pcm->datos < datos || pcm->datos + pcm->largo > datos + largo || pcm->largo == 0) std::abort();
        volatile std::uint8_t ultimo = pcm->datos[pcm->largo - 1];
        (void)ultimo;
    }
    return 0;
}
