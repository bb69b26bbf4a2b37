#include "plataforma/proceso.hpp"

#include "comun/salida.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Arranque {
    std::mutex mutex;
    std::filesystem::path ruta;
    std::vector<std::string> argumentos;
};

// Never destroyed: threads that are never joined may still ask for it while the process ends.
Arranque& arranque() {
    static Arranque* a = new Arranque;
    return *a;
}

std::string error_sistema(int codigo) { return std::strerror(codigo); }

}  // namespace

void recordar_proceso(int argc, char** argv) {
    auto& a = arranque();
    std::lock_guard candado(a.mutex);
    std::error_code ec;
    auto ruta = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argc > 0 && argv[0]) ruta = std::filesystem::absolute(argv[0], ec);
    a.ruta = ruta;
    a.argumentos.assign(argv, argv + argc);
}

std::filesystem::path ruta_ejecutable() {
    auto& a = arranque();
    std::lock_guard candado(a.mutex);
    return a.ruta;
}

std::vector<std::string> argumentos_proceso() {
    auto& a = arranque();
    std::lock_guard candado(a.mutex);
    return a.argumentos;
}

Hecho reemplazar_ejecutable(const std::filesystem::path& destino, std::string_view bytes) {
    std::string carpeta = destino.parent_path().empty() ? std::string(".") : destino.parent_path().string();
    std::string plantilla = carpeta + "/." + destino.filename().string() + ".nuevo-XXXXXX";
    std::vector<char> nombre(plantilla.begin(), plantilla.end());
    nombre.push_back('\0');
    int fd = mkostemp(nombre.data(), O_CLOEXEC);
    if (fd < 0) return fallo("no se pudo crear el archivo nuevo: " + error_sistema(errno));
    auto abandonar = [&](const std::string& que) -> Hecho {
        int e = errno;
        close(fd);
        unlink(nombre.data());
        return fallo(que + ": " + error_sistema(e));
    };
    std::size_t escrito = 0;
    while (escrito < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + escrito, bytes.size() - escrito);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandonar("no se pudo escribir el archivo nuevo");
        }
        escrito += std::size_t(n);
    }
    // mkstemp makes the file 0600: the restart must be able to execute it.
    if (fchmod(fd, 0755) != 0) return abandonar("no se pudo hacer ejecutable el archivo nuevo");
    if (fsync(fd) != 0) return abandonar("no se pudo guardar el archivo nuevo");
    if (close(fd) != 0) {
        int e = errno;
        unlink(nombre.data());
        return fallo("no se pudo guardar el archivo nuevo: " + error_sistema(e));
    }
    if (std::rename(nombre.data(), destino.c_str()) != 0) {
        int e = errno;
        unlink(nombre.data());
        return fallo("no se pudo reemplazar el ejecutable: " + error_sistema(e));
    }
    int dir = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return {};
}

std::string plataforma_paquetes() { return "linux-x86_64"; }

Hecho reiniciar_proceso() {
    std::string ruta;
    std::vector<std::string> argumentos;
    {
        auto& a = arranque();
        std::lock_guard candado(a.mutex);
        ruta = a.ruta.string();
        argumentos = a.argumentos;
    }
    if (ruta.empty()) return fallo("no se sabe dónde está el ejecutable");
    if (argumentos.empty()) argumentos.push_back(ruta);
    std::vector<char*> argv;
    for (auto& s : argumentos) argv.push_back(s.data());
    argv.push_back(nullptr);
    // A file that is gone or cannot be run fails before anything is undone, so that this run goes on as it
    // was: what deshacer_cambios puts back cannot be made again.
    if (access(ruta.c_str(), X_OK) != 0) return fallo("no se pudo reiniciar: " + error_sistema(errno));
    // The new image finds the desktop as it was before this run, and decides afresh.
    deshacer_cambios();
    std::fflush(nullptr);
    execv(ruta.c_str(), argv.data());
    return fallo("no se pudo reiniciar: " + error_sistema(errno));
}

void terminar_proceso(int codigo) {
    deshacer_cambios();
    std::fflush(nullptr);
    _exit(codigo);
}
