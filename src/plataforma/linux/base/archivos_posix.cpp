#include "plataforma/archivos.hpp"

#include "plataforma/lectura_acotada.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {

std::string texto_errno(int numero) { return std::strerror(numero); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }
    // close() reports what a delayed write could not do (NFS, a full disk).
    int cerrar() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

bool escribir_todo(int fd, std::string_view datos) {
    while (!datos.empty()) {
        const ssize_t n = ::write(fd, datos.data(), datos.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        datos.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes a rename in `carpeta` durable. Some file systems refuse fsync on a folder; the rename has
// happened all the same, so that is not a failure.
void asentar_carpeta(const fs::path& carpeta) {
    Descriptor d(::open(carpeta.empty() ? "." : carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd() >= 0) (void)::fsync(d.fd());
}

}  // namespace

std::optional<std::string> leer_archivo(const fs::path& archivo, std::uintmax_t limite) noexcept {
    try {
        // O_NONBLOCK: a FIFO in the file's place must not hold the open up.
        Descriptor d(::open(archivo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (d.fd() < 0) return std::nullopt;
        struct stat info{};
        if (::fstat(d.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        if (static_cast<std::uintmax_t>(info.st_size) > limite) return std::nullopt;
        return leer_hasta(limite, [&](char* destino, std::size_t cuantos) -> std::optional<std::size_t> {
            for (;;) {
                const ssize_t n = ::read(d.fd(), destino, cuantos);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return std::nullopt;
                return static_cast<std::size_t>(n);
            }
        });
    } catch (...) {
        return std::nullopt;
    }
}

Hecho reemplazar_archivo(const fs::path& archivo, std::string_view contenido) {
    fs::path temporal = archivo;
    temporal += ".tmp";
    Descriptor d(::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (d.fd() < 0) return fallo(texto_errno(errno));
    int numero = 0;
    // A temporary file left by an earlier run keeps its mode through O_TRUNC.
    if (::fchmod(d.fd(), 0600) != 0 || !escribir_todo(d.fd(), contenido) || ::fsync(d.fd()) != 0) numero = errno;
    if (d.cerrar() != 0 && numero == 0) numero = errno;
    if (numero == 0 && ::rename(temporal.c_str(), archivo.c_str()) != 0) numero = errno;
    if (numero != 0) {
        ::unlink(temporal.c_str());
        return fallo(texto_errno(numero));
    }
    asentar_carpeta(archivo.parent_path());
    return {};
}

Hecho anadir_a_archivo(const fs::path& archivo, std::string_view contenido) {
    // O_NONBLOCK: a FIFO in the file's place must not hold the open up.
    Descriptor d(::open(archivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600));
    if (d.fd() < 0) return fallo(texto_errno(errno));
    struct stat info{};
    if (::fstat(d.fd(), &info) != 0) return fallo(texto_errno(errno));
    if (!S_ISREG(info.st_mode)) return fallo(texto_errno(EINVAL));
    // Every per-user file is 0600, whatever the umask left.
    if ((info.st_mode & 07777) != 0600) (void)::fchmod(d.fd(), 0600);
    int numero = 0;
    if (!escribir_todo(d.fd(), contenido)) numero = errno;
    if (d.cerrar() != 0 && numero == 0) numero = errno;
    if (numero != 0) return fallo(texto_errno(numero));
    return {};
}

Hecho apartar_archivo(const fs::path& archivo, const fs::path& destino) {
    struct stat info{};
    if (::lstat(destino.c_str(), &info) == 0) return fallo(texto_errno(EEXIST));
    if (::rename(archivo.c_str(), destino.c_str()) != 0) return fallo(texto_errno(errno));
    asentar_carpeta(destino.parent_path());
    return {};
}
