#include "plataforma/autoarranque.hpp"

#include "plataforma/fabrica.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

constexpr const char* NOMBRE_ENTRADA = "app.telmora.escritorio.desktop";

std::optional<std::filesystem::path> carpeta_autoarranque() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return std::filesystem::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::filesystem::path(home) / ".config" / "autostart";
    return std::nullopt;
}

// The Exec value: the path as one quoted argument (desktop entry rules: \ " ` $ escaped inside the
// quotes, % doubled), then the backslashes escaped once more for the string value.
std::string valor_exec(const std::string& ruta) {
    std::string citado = "\"";
    for (char c : ruta) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') citado += '\\';
        if (c == '%') citado += '%';
        citado += c;
    }
    citado += '"';
    std::string valor;
    for (char c : citado) {
        if (c == '\\') valor += '\\';
        valor += c;
    }
    return valor;
}

class AutoarranqueXdg final : public Autoarranque {
public:
    explicit AutoarranqueXdg(std::filesystem::path ejecutable) : ejecutable_(std::move(ejecutable)) {}

    Resultado<bool> activo() override {
        auto carpeta = carpeta_autoarranque();
        if (!carpeta) return fallo("no hay carpeta de configuración del usuario");
        std::ifstream f(*carpeta / NOMBRE_ENTRADA);
        if (!f) return false;
        std::string texto{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        // An entry that another tool switched off stays on disk with one of these.
        return texto.find("\nHidden=true") == std::string::npos &&
               texto.find("\nX-GNOME-Autostart-enabled=false") == std::string::npos;
    }

    Hecho activar() override {
        auto carpeta = carpeta_autoarranque();
        if (!carpeta) return fallo("no hay carpeta de configuración del usuario");
        if (ejecutable_.empty()) return fallo("no se sabe dónde está el ejecutable");
        std::error_code ec;
        std::filesystem::create_directories(*carpeta, ec);
        std::string texto = "[Desktop Entry]\nType=Application\nName=Sibra\nComment=Sibra para escritorio\nExec=" +
                            valor_exec(ejecutable_.string()) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
        auto destino = *carpeta / NOMBRE_ENTRADA;
        auto temporal = *carpeta / (std::string(".") + NOMBRE_ENTRADA + ".nuevo");
        int fd = open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return fallo(std::string("no se pudo escribir la entrada de arranque: ") + std::strerror(errno));
        bool bien = write(fd, texto.data(), texto.size()) == ssize_t(texto.size());
        bien = close(fd) == 0 && bien;
        if (!bien || std::rename(temporal.c_str(), destino.c_str()) != 0) {
            int e = errno;
            unlink(temporal.c_str());
            return fallo(std::string("no se pudo escribir la entrada de arranque: ") + std::strerror(e));
        }
        return {};
    }

    Hecho desactivar() override {
        auto carpeta = carpeta_autoarranque();
        if (!carpeta) return fallo("no hay carpeta de configuración del usuario");
        std::error_code ec;
        std::filesystem::remove(*carpeta / NOMBRE_ENTRADA, ec);
        if (ec) return fallo("no se pudo quitar la entrada de arranque: " + ec.message());
        return {};
    }

private:
    std::filesystem::path ejecutable_;
};

}  // namespace

std::unique_ptr<Autoarranque> crear_autoarranque(std::filesystem::path ejecutable) {
    return std::make_unique<AutoarranqueXdg>(std::move(ejecutable));
}
