#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// The per-user folder, the paths inside it, and the settings file preferencias.json.
// Every function reads the environment afresh; nothing is cached. Any thread may call them.

inline constexpr std::string_view NOMBRE_CARPETA = "app.telmora.escritorio";

// $APPDATA/app.telmora.escritorio when APPDATA is set; otherwise
// ${XDG_DATA_HOME:-$HOME/.local/share}/app.telmora.escritorio; nothing when neither resolves.
// The folder is not created here.
std::optional<std::filesystem::path> carpeta_usuario();
// The same name in the system's own application-data folder, found without APPDATA (where the first-run
// marker lives); the same folder as carpeta_usuario when APPDATA has its usual value.
std::optional<std::filesystem::path> carpeta_aplicacion();
// The folder joined with a file name (acceso.json, dictado-pendiente.wav, saludado, ...).
std::optional<std::filesystem::path> ruta_en_carpeta(std::string_view archivo);
std::optional<std::filesystem::path> ruta_preferencias();
std::optional<std::filesystem::path> ruta_historial();

// Creates the folder that will hold `archivo`, with missing parents, 0700 for the ones it makes.
// Failures are ignored: the write that follows reports its own.
void preparar_carpeta_de(const std::filesystem::path& archivo);
// Writes `contenido` whole over `archivo` through a temporary file in the same folder, flushed, that then
// replaces it, so an interrupted write leaves the old file. The file is private to the user (0600).
Hecho escribir_archivo_privado(const std::filesystem::path& archivo, std::string_view contenido);
// The whole of a regular file of at most `limite` bytes; absent for anything else (no file, a folder or
// another kind of file in its place, no access, a read error, a larger file). A save may replace the file
// while it is read. Never throws.
std::optional<std::string> leer_archivo_acotado(const std::filesystem::path& archivo, std::uintmax_t limite) noexcept;
// A free name beside `archivo` for a damaged copy kept aside: historial.sqlite gives
// historial-dañado-AAAAMMDD-HHMMSS.sqlite (local time; "-2", "-3", ... when that name is taken).
std::filesystem::path ruta_danada(const std::filesystem::path& archivo);

// A settings file larger than this counts as malformed, and a save that would pass it is refused.
inline constexpr std::uintmax_t LIMITE_AJUSTES = 1024 * 1024;

// The settings object `Ajustes`: keys in byte order.
json ajustes_por_defecto();
// Never fails and never throws: no folder, no file, a file that cannot be read or passes LIMITE_AJUSTES,
// bytes that are not UTF-8, malformed JSON or a value that is not an object all give the defaults. Stored values replace the defaults whatever their type; unknown keys stay;
// the legacy keys tamano_tarmo and opacidad_tarmo arrive under their current names unless the current key
// is stored too.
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
