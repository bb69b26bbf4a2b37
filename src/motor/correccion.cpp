#include "motor/correccion.hpp"

#include "comun/texto.hpp"
#include "comun/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

using Fila = std::vector<std::uint32_t>;

// Row i of the table of common-subsequence lengths of a[i..) and b[j..), from row i + 1.
void calcular_fila(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::size_t i,
                   const Fila& siguiente, Fila& fila) {
    const std::size_t m = b.size();
    fila[m] = 0;
    for (std::size_t j = m; j-- > 0;)
        fila[j] = a[i] == b[j] ? siguiente[j + 1] + 1 : std::max(siguiente[j], fila[j + 1]);
}

// The table, kept as every k-th row plus the block of rows around the walk's current row, which is
// rebuilt from the checkpoint below it: memory grows with sqrt(n) * m instead of n * m.
class Tabla {
public:
    Tabla(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) : a_(a), b_(b) {
        const std::size_t n = a.size(), m = b.size();
        k_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n + 1)))));
        marcas_.assign(n / k_ + 1, Fila());
        ultima_.assign(m + 1, 0);
        Fila siguiente(m + 1, 0), fila(m + 1, 0);
        for (std::size_t i = n; i-- > 0;) {
            calcular_fila(a, b, i, siguiente, fila);
            if (i % k_ == 0) marcas_[i / k_] = fila;
            std::swap(siguiente, fila);
        }
        if (n % k_ == 0) marcas_[n / k_] = ultima_;
    }

    std::uint32_t en(std::size_t i, std::size_t j) {
        if (i == a_.size()) return 0;
        // The walk only moves forwards: the current block serves its own last row too.
        if (!bloque_valido_ || i < bloque_ * k_ || i - bloque_ * k_ >= filas_.size()) cargar(i / k_);
        return filas_[i - bloque_ * k_][j];
    }

private:
    void cargar(std::size_t b) {
        const std::size_t n = a_.size(), m = b_.size();
        std::size_t inicio = b * k_, fin = std::min(n, inicio + k_);
        filas_.assign(fin - inicio + 1, Fila(m + 1, 0));
        filas_[fin - inicio] = fin == n ? ultima_ : marcas_[fin / k_];
        for (std::size_t i = fin; i-- > inicio;) calcular_fila(a_, b_, i, filas_[i + 1 - inicio], filas_[i - inicio]);
        bloque_ = b;
        bloque_valido_ = true;
    }

    const std::vector<std::uint32_t>& a_;
    const std::vector<std::uint32_t>& b_;
    std::size_t k_ = 1;
    std::vector<Fila> marcas_;
    Fila ultima_;
    std::vector<Fila> filas_;
    std::size_t bloque_ = 0;
    bool bloque_valido_ = false;
};

// Normalised words as small numbers: equal numbers, equal words.
std::vector<std::uint32_t> numerar(const std::vector<std::string_view>& palabras,
                                   std::unordered_map<std::string, std::uint32_t>& numeros) {
    std::vector<std::uint32_t> v;
    v.reserve(palabras.size());
    for (auto p : palabras) {
        auto [it, nueva] = numeros.try_emplace(a_minusculas(recortar_signos(p)),
                                               static_cast<std::uint32_t>(numeros.size()));
        v.push_back(it->second);
    }
    return v;
}

bool es_signo(std::string_view t, std::size_t inicio, std::size_t& siguiente) {
    siguiente = inicio;
    return !es_alfanumerico(leer_escalar(t, siguiente));
}

}  // namespace

std::string_view recortar_signos(std::string_view palabra) {
    std::size_t inicio = 0, siguiente = 0;
    while (inicio < palabra.size() && es_signo(palabra, inicio, siguiente)) inicio = siguiente;
    palabra.remove_prefix(inicio);
    // The end: the last alphanumeric character, found walking forwards (UTF-8 is read left to right).
    std::size_t fin = 0;
    for (std::size_t p = 0; p < palabra.size();) {
        bool signo = es_signo(palabra, p, siguiente);
        p = siguiente;
        if (!signo) fin = p;
    }
    return palabra.substr(0, fin);
}

std::vector<PropuestaCorreccion> comparar_palabras(std::string_view dictado, std::string_view campo) {
    std::vector<PropuestaCorreccion> propuestas;
    auto pa = dividir_palabras(dictado);
    auto pb = dividir_palabras(campo);
    const std::size_t n = pa.size(), m = pb.size();
    if (n == 0 || m == 0) return propuestas;
    // The common sequence cannot be longer than the shorter list: when that is already too short,
    // the answer is known before any table is built.
    if (static_cast<double>(std::min(n, m)) < PARECIDO_MINIMO * static_cast<double>(std::max(n, m))) return propuestas;
    if (static_cast<double>(n) * static_cast<double>(m) > static_cast<double>(LIMITE_CELDAS_COMPARACION))
        return propuestas;

    std::unordered_map<std::string, std::uint32_t> numeros;
    auto a = numerar(pa, numeros);
    auto b = numerar(pb, numeros);
    numeros.clear();
    Tabla t(a, b);
    if (static_cast<double>(t.en(0, 0)) < PARECIDO_MINIMO * static_cast<double>(std::max(n, m))) return propuestas;

    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            ++i, ++j;
            continue;
        }
        auto diagonal = t.en(i + 1, j + 1), abajo = t.en(i + 1, j), derecha = t.en(i, j + 1);
        if (diagonal >= std::max(abajo, derecha)) {
            auto dictada = recortar_signos(pa[i]);
            auto corregida = recortar_signos(pb[j]);
            if (contar_escalares(dictada) >= LARGO_MINIMO_PALABRA &&
                contar_escalares(corregida) >= LARGO_MINIMO_PALABRA)
                propuestas.push_back({std::string(dictada), std::string(corregida)});
            ++i, ++j;
        } else if (abajo >= derecha) {
            ++i;
        } else {
            ++j;
        }
    }
    return propuestas;
}
