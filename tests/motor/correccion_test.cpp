#include "motor/correccion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using P = PropuestaCorreccion;

TEST(Correccion, RecortarSignos) {
    struct {
        const char* palabra;
        const char* recortada;
    } casos[] = {
        // clang-format off
        {"¡Hola!", "Hola"}, {"«qué»,", "qué"}, {"e-mail", "e-mail"}, {"...", ""},
        {"", ""},           {"(2024)", "2024"}, {"😀año😀", "año"},   {"Ünïcode…", "Ünïcode"},
        // clang-format on
    };
    for (auto c : casos) EXPECT_EQ(recortar_signos(c.palabra), c.recortada) << c.palabra;
}

TEST(Correccion, TablaDePares) {
    struct Caso {
        const char* nombre;
        const char* dictado;
        const char* campo;
        std::vector<P> esperadas;
    } casos[] = {
        // clang-format off
        {"ejemplo: dos pares, en orden", "hola qué tal estas", "hola que tal estás", {{"qué", "que"}, {"estas", "estás"}}},
        {"sin tocar", "hola qué tal", "hola qué tal", {}},
        {"palabra añadida al final", "buenos días a todos", "buenos días a todos amigos", {}},
        {"pares cortos se descartan, el siguiente no", "el perro come carne roja", "la perro come pollo roja",
         {{"carne", "pollo"}}},
        {"menos de la mitad en común", "uno dos tres cuatro cinco", "uno dos seis siete ocho", {}},
        {"solo mayúsculas y signos", "Hola, mundo.", "hola mundo", {}},
        {"mayúsculas del campo se conservan", "vivo en malaga", "vivo en Málaga!", {{"malaga", "Málaga"}}},
        {"espacios de todo tipo", "uno\u00A0dos\ttres\ncuatro", "uno dos tres\u2003quatro", {{"cuatro", "quatro"}}},
        {"dictado vacío", "  ", "algo", {}},
        // clang-format on
        {"campo vacío", "algo", "", {}},
    };
    for (const auto& c : casos) EXPECT_EQ(comparar_palabras(c.dictado, c.campo), c.esperadas) << c.nombre;
}

// The table kept in blocks must give what a full table gives: compare with a plain full-table walk.
namespace {

std::vector<P> referencia(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::uint64_t>> t(n + 1, std::vector<std::uint64_t>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    std::vector<P> r;
    if (static_cast<double>(t[0][0]) < 0.5 * static_cast<double>(std::max(n, m))) return r;
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            ++i, ++j;
        } else if (t[i + 1][j + 1] >= std::max(t[i + 1][j], t[i][j + 1])) {
            if (a[i].size() >= 3 && b[j].size() >= 3) r.push_back({a[i], b[j]});
            ++i, ++j;
        } else if (t[i + 1][j] >= t[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return r;
}

std::string unir(const std::vector<std::string>& v) {
    std::string s;
    for (auto& p : v) s += p + " ";
    return s;
}

}  // namespace

TEST(Correccion, IgualQueLaTablaCompletaEnCasosAlAzar) {
    std::mt19937 azar(12345);
    const std::vector<std::string> vocabulario = {"aaa", "bbb", "ccc", "ddd", "eee", "ff", "ggg"};
    for (int caso = 0; caso < 400; ++caso) {
        std::vector<std::string> a(azar() % 60 + 1), b;
        for (auto& p : a) p = vocabulario[azar() % vocabulario.size()];
        for (auto& p : a) {  // the field: the dictation with a few words changed, dropped or added
            switch (azar() % 8) {
                case 0: b.push_back(vocabulario[azar() % vocabulario.size()]); break;
                case 1: break;
                case 2: b.push_back(p), b.push_back(vocabulario[azar() % vocabulario.size()]); break;
                default: b.push_back(p);
            }
        }
        ASSERT_EQ(comparar_palabras(unir(a), unir(b)), referencia(a, b)) << "caso " << caso;
    }
}
