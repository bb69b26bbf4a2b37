#include "plataforma/linux/version_webkit.hpp"

#include "comun/informe.hpp"

#include <dlfcn.h>

#include <fstream>
#include <string>
#include <system_error>

extern "C" unsigned webkit_get_major_version(void);

namespace {

constexpr std::string_view PAQUETE = "libwebkit2gtk-4.1-0";

std::string recortar(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// The "Version:" of the package's stanza, for an installed package.
std::optional<std::string> version_de_paquete(const std::filesystem::path& estado) {
    std::ifstream f(estado);
    if (!f) return std::nullopt;
    std::string linea, version;
    bool dentro = false, instalado = false;
    auto fin_de_estrofa = [&]() -> std::optional<std::string> {
        if (dentro && instalado && !version.empty()) return version;
        return std::nullopt;
    };
    while (std::getline(f, linea)) {
        if (recortar(linea).empty()) {
            if (auto v = fin_de_estrofa()) return v;
            dentro = instalado = false;
            version.clear();
        } else if (linea.rfind("Package:", 0) == 0) {
            dentro = recortar(linea.substr(8)) == PAQUETE;
        } else if (dentro && linea.rfind("Status:", 0) == 0) {
            instalado = recortar(linea.substr(7)).ends_with(" installed");
        } else if (dentro && linea.rfind("Version:", 0) == 0) {
            version = recortar(linea.substr(8));
        }
    }
    return fin_de_estrofa();
}

std::filesystem::path biblioteca_cargada() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&webkit_get_major_version), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

// libwebkit2gtk-4.1.so.0 -> libwebkit2gtk-4.1.so.0.19.9: "0.19.9".
std::optional<std::string> version_de_archivo(const std::filesystem::path& biblioteca) {
    if (biblioteca.empty()) return std::nullopt;
    std::error_code e;
    const std::filesystem::path real = std::filesystem::canonical(biblioteca, e);
    if (e) return std::nullopt;
    const std::string nombre = real.filename().string();
    const std::size_t so = nombre.find(".so.");
    if (so == std::string::npos || so + 4 >= nombre.size()) return std::nullopt;
    return nombre.substr(so + 4);
}

class VersionWebkit final : public VersionWebview {
public:
    VersionWebkit(std::filesystem::path estado, std::filesystem::path biblioteca)
        : estado_(std::move(estado)), biblioteca_(biblioteca.empty() ? biblioteca_cargada() : std::move(biblioteca)) {}

    std::optional<std::string> version_webview() override {
        try {
            if (auto v = version_de_paquete(estado_)) return v;
            return version_de_archivo(biblioteca_);
        } catch (...) {
            informar_excepcion("[motor] la lectura de la versión de WebKitGTK");
            return std::nullopt;
        }
    }

private:
    std::filesystem::path estado_;
    std::filesystem::path biblioteca_;
};

}  // namespace

std::unique_ptr<VersionWebview> crear_version_webkit(std::filesystem::path estado_paquetes,
                                                     std::filesystem::path biblioteca) {
    return std::make_unique<VersionWebkit>(std::move(estado_paquetes), std::move(biblioteca));
}
