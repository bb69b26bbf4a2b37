#include "plataforma/linux/detalle/wav.hpp"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t leer32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t leer16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

std::optional<PcmWav> leer_wav(std::span<const std::uint8_t> wav) {
    const std::uint8_t* p = wav.data();
    const std::size_t n = wav.size();
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return std::nullopt;
    std::optional<PcmWav> pcm;
    for (std::size_t pos = 12; pos + 8 <= n;) {
        const std::uint32_t largo = leer32(p + pos + 4);
        if (std::memcmp(p + pos, "fmt ", 4) == 0 && largo >= 16 && pos + 8 + 16 <= n) {
            const std::uint16_t codigo = leer16(p + pos + 8), canales = leer16(p + pos + 10);
            const std::uint16_t bits = leer16(p + pos + 22);
            if (codigo != 1 || bits != 16 || canales == 0) return std::nullopt;
            pcm = PcmWav{canales, leer32(p + pos + 12), nullptr, 0};
        } else if (std::memcmp(p + pos, "data", 4) == 0 && pcm) {
            pcm->datos = p + pos + 8;
            pcm->largo = std::min<std::size_t>(largo, n - pos - 8);
            if (pcm->largo == 0) return std::nullopt;
            return pcm;
        }
        const std::size_t salto = 8 + std::size_t(largo) + (largo & 1);
        if (salto > n - pos) break;
        pos += salto;
    }
    return std::nullopt;
}
