#pragma once

#include "plataforma/version_webview.hpp"

#include <memory>

// The WebView2 runtime installed on disk, read from the registry where its updater records the version.
std::unique_ptr<VersionWebview> crear_version_webview2();
