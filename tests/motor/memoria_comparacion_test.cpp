// The word comparison on long fields, with every allocation of this test program counted.
#include "motor/correccion.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> en_uso{0}, pico{0};

void contar(std::size_t n) {
    std::size_t ahora = en_uso += n;
    std::size_t p = pico.load();
    while (ahora > p && !pico.compare_exchange_weak(p, ahora)) {
    }
}

}  // namespace

void* operator new(std::size_t n) {
    // The size sits in front of the block so that delete can count it back.
    auto* p = static_cast<std::size_t*>(std::malloc(n + sizeof(std::max_align_t)));
    if (!p) throw std::bad_alloc();
    *p = n;
    contar(n);
    return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}
void operator delete(void* p) noexcept {
    if (!p) return;
    auto* base = reinterpret_cast<std::size_t*>(static_cast<char*>(p) - sizeof(std::max_align_t));
    en_uso -= *base;
    std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

std::string palabras(std::size_t n, std::size_t cambio_cada) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += (cambio_cada && i % cambio_cada == cambio_cada - 1) ? "cambiada" : "palabra" + std::to_string(i % 997);
        s += ' ';
    }
    return s;
}

std::size_t pico_de(const std::string& dictado, const std::string& campo, std::vector<PropuestaCorreccion>& r) {
    std::size_t antes = en_uso.load();
    pico = antes;
    r = comparar_palabras(dictado, campo);
    return pico.load() - antes;
}

}  // namespace

TEST(MemoriaComparacion, CampoDeCienMilPalabrasQuedaEnPocosMegas) {
    const std::string campo = palabras(100'000, 0);
    std::vector<PropuestaCorreccion> r;
    for (std::size_t n : {2'000, 60'000}) {  // far apart in size, and close enough to need a table
        SCOPED_TRACE(n);
        EXPECT_LT(pico_de(palabras(n, 0), campo, r), 16u << 20);
        EXPECT_TRUE(r.empty());
    }
}

TEST(MemoriaComparacion, DictadoLargoContraSuCampoCorregidoEncuentraElPar) {
    std::vector<PropuestaCorreccion> r;
    std::size_t usado = pico_de(palabras(4'000, 0), palabras(4'000, 3'999), r);
    EXPECT_LT(usado, 8u << 20);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].corregida, "cambiada");
}
