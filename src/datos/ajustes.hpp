#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"

#include <cstdint>
#include <functional>
#include <string>

// The settings file preferencias.json of the per-user folder (datos/carpeta.hpp). Every function reads the
// file afresh; nothing is cached. Any thread may call them.

// A settings file larger than this counts as malformed, and a save that would pass it is refused.
inline constexpr std::uintmax_t LIMITE_AJUSTES = 1024 * 1024;

// The settings object `Ajustes`: keys in byte order.
json ajustes_por_defecto();
// What the program makes of each setting it reads itself, in the settings leer_ajustes() gives (the
// others are the pages' own).
bool ajuste_arranque(const json& ajustes);           // on unless false: a value of another type is on
bool ajuste_sonidos(const json& ajustes);            // on unless false
std::string ajuste_emojis(const json& ajustes);      // "SUTIL", "NINGUNO" or "NORMAL"; else "SUTIL"
bool ajuste_barra_tareas(const json& ajustes);       // only true is on
bool ajuste_proponer_palabras(const json& ajustes);  // only true is on
// Never fails and never throws: no folder, no file, a file that cannot be read or passes LIMITE_AJUSTES,
// bytes that are not UTF-8, malformed JSON or a value that is not an object all give the defaults. Stored values
// replace the defaults whatever their type; unknown keys stay; the legacy keys tamano_tarmo and opacidad_tarmo arrive
// under their current names unless the current key is stored too.
json leer_ajustes();
// Merges `parche` key by key (values replaced whole) into the stored settings and writes them compactly.
// A patch that is not an object merges nothing but still rewrites the file. Saves are serialised. A file
// that is there but reads as the defaults is first moved aside to preferencias-dañado-<time>.json.
// Errors: "sin carpeta de configuración", "los ajustes pasan de 1 MiB", the damaged file that could not be
// moved aside, or the system's text for a failed write.
Hecho guardar_ajustes(const json& parche);

// Command bodies of the pages. `cambiar_arranque` switches start with the system (true: on); it is
// called only when `nuevas` holds a boolean `arranque`, before the save, and stands if the save fails.
Resultado<json_ordenado> ajustes_leer();
Resultado<json_ordenado> ajustes_guardar(const json& nuevas, const std::function<void(bool)>& cambiar_arranque);
