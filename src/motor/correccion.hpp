#pragma once

#include "motor/tipos.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Share of the longer word list that must be common to both texts.
inline constexpr double PARECIDO_MINIMO = 0.5;
// Both words of a pair need at least this many characters.
inline constexpr std::size_t LARGO_MINIMO_PALABRA = 3;
// Word-pair tables larger than this are not built: such fields are long documents, not a message or
// a paragraph the user just dictated.
inline constexpr std::size_t LIMITE_CELDAS_COMPARACION = 25'000'000;

// The word without the characters that are not letters or digits at its start and at its end.
std::string_view recortar_signos(std::string_view palabra);

// The words the user replaced in the field, as (dictated, corrected) pairs in text order. Words are
// compared trimmed and in lower case; pairs come from the longest common word sequence of the two
// texts, and only when it holds at least half of the longer word list.
std::vector<PropuestaCorreccion> comparar_palabras(std::string_view dictado, std::string_view campo);
