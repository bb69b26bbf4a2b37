#pragma once

#include "plataforma/windows/vista_web.hpp"

#include <filesystem>

// The WebView2 views with the loader at `cargador` (crear_fabrica_webview2 uses the one beside the
// program). Fails, with the text the start-up error shows, when the loader or the runtime is missing.
Resultado<std::unique_ptr<FabricaVistas>> crear_fabrica_webview2(const std::filesystem::path& cargador);
