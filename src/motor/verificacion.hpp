#pragma once

#include "comun/canal.hpp"
#include "comun/resultado.hpp"
#include "motor/insercion.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

inline constexpr int ESPERA_VERIFICACION_MS = 400;
inline constexpr std::size_t LARGO_AGUJA = 24;

using Registro = std::function<void(const std::string&)>;

// Appends the text's letters and digits, in lower case, to `salida`; everything else is dropped.
void normalizar_texto(std::string_view texto, std::string& salida);

// Whether the start of the dictation (its first LARGO_AGUJA normalised characters) appears anywhere
// in the field. Also gives the normalised field's length in characters.
bool dictado_presente(std::string_view dictado, std::string_view campo, std::size_t* caracteres_campo = nullptr);

// The body of the verification thread: a moment after a paste, reads the focused field and sends
// the dictated text back on `emisor_rescates` when its start is not there: also when the field reads
// as empty, and when nothing can be read of a terminal that does not paste with Ctrl+V (`pegado`,
// the place of the paste).
void verificar_pegado(const Emisor<std::string>& emisor_rescates, const std::string& texto, LectorCampo& lector,
                      const Registro& registrar, const LugarCampo& pegado = {});

// Starts verificar_pegado on a detached thread; fails only when the thread cannot be created.
Hecho lanzar_verificacion(Emisor<std::string> emisor_rescates, std::string texto, std::shared_ptr<LectorCampo> lector,
                          Registro registrar);
