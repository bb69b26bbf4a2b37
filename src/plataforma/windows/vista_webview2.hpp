#pragma once

#include "plataforma/windows/vista_web.hpp"

#include <filesystem>
#include <optional>

// The WebView2 views with the loader at `cargador` (crear_fabrica_webview2 uses the one beside the
// program). Fails, with the text the start-up error shows, when the loader or the runtime is missing.
Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2(const std::filesystem::path& cargador);

// The runtime's own data folder: app.telmora.escritorio in the user's local (not roaming) application
// data, made when the first view starts.
std::optional<std::filesystem::path> carpeta_datos_webview2();
