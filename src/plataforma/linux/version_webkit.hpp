#pragma once

#include "plataforma/version_webview.hpp"

#include <filesystem>
#include <memory>

// The installed WebKitGTK 4.1: the package version the system's package database records for the
// library, or else the version suffix of the file that the library's soname link names now.
// `estado_paquetes` and `biblioteca` default to the system's package database and to the library this
// process has loaded.
std::unique_ptr<VersionWebview> crear_version_webkit(std::filesystem::path estado_paquetes = "/var/lib/dpkg/status",
                                                     std::filesystem::path biblioteca = {});
