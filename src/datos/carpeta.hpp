#pragma once

#include "comun/resultado.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The per-user folder, the paths inside it, and the private writes and bounded reads of its files.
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
