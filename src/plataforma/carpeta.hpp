#pragma once

#include <filesystem>
#include <optional>

// Where per-user application data lives. Both read the environment afresh on every call; any thread.

// The folder that holds the program's per-user folder: the value of APPDATA when it is set and not empty;
// elsewhere than Windows, otherwise ${XDG_DATA_HOME:-$HOME/.local/share}. Nothing when none resolves.
std::optional<std::filesystem::path> carpeta_base_usuario();

// The system's own folder for the user's application data, whatever APPDATA says (the roaming
// application-data known folder on Windows; the same folder as carpeta_base_usuario elsewhere).
std::optional<std::filesystem::path> carpeta_datos_aplicaciones();
