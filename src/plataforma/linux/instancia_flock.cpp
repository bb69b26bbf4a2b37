#include "plataforma/instancia.hpp"

#include "comun/hilo.hpp"
#include "plataforma/inspeccion.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t PEDIDO_MAXIMO = 4096;

std::string error_sistema() { return std::strerror(errno); }

// The same folder on every launch: $XDG_RUNTIME_DIR, else a private one in the temporary folder. It
// must be ours and closed to others, since whoever can reach the socket can drive the instance, and in
// the temporary folder another user may have made it first.
Resultado<std::string> carpeta_ejecucion() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string carpeta;
    if (runtime && *runtime == '/') {
        carpeta = runtime;
    } else {
        const char* tmp = std::getenv("TMPDIR");
        carpeta = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/sibra-" + std::to_string(getuid());
        if (mkdir(carpeta.c_str(), 0700) != 0 && errno != EEXIST)
            return fallo("no se pudo crear la carpeta de ejecución " + carpeta + ": " + error_sistema());
    }
    struct stat info{};
    const char* motivo = nullptr;
    if (lstat(carpeta.c_str(), &info) != 0)
        return fallo("no se encontró la carpeta de ejecución " + carpeta + ": " + error_sistema());
    if (S_ISLNK(info.st_mode)) motivo = "es un enlace simbólico";
    else if (!S_ISDIR(info.st_mode)) motivo = "no es una carpeta";
    else if (info.st_uid != getuid()) motivo = "pertenece a otro usuario";
    else if ((info.st_mode & 077) != 0) motivo = "otros usuarios tienen acceso a ella";
    if (motivo) return fallo("la carpeta de ejecución " + carpeta + " no es privada (" + motivo + "); Sibra no la usa");
    return carpeta;
}

Resultado<sockaddr_un> direccion(const std::string& carpeta) {
    std::string ruta = carpeta + "/sibra.sock";
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    if (ruta.size() >= sizeof d.sun_path) return fallo("la ruta del socket es demasiado larga");
    std::memcpy(d.sun_path, ruta.c_str(), ruta.size() + 1);
    return d;
}

// Reads one line (without its line break), at most PEDIDO_MAXIMO bytes, within `ms`.
std::string leer_linea(int fd, int ms) {
    std::string linea;
    auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char bufer[512];
    while (linea.size() < PEDIDO_MAXIMO) {
        int resto = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count());
        if (resto <= 0) break;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, resto);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t n = read(fd, bufer, sizeof bufer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        linea.append(bufer, std::size_t(n));
        if (auto fin = linea.find('\n'); fin != std::string::npos) {
            linea.resize(fin);
            break;
        }
    }
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    return linea;
}

void escribir_todo(int fd, const std::string& texto) {
    std::size_t hecho = 0;
    while (hecho < texto.size()) {
        ssize_t n = send(fd, texto.data() + hecho, texto.size() - hecho, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        hecho += std::size_t(n);
    }
}

Resultado<std::string> enviar(const sockaddr_un& d, const std::string& pedido) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return fallo("no se pudo crear el socket: " + error_sistema());
    if (connect(s, reinterpret_cast<const sockaddr*>(&d), sizeof d) != 0) {
        std::string e = error_sistema();
        close(s);
        return fallo("no se pudo hablar con la instancia en marcha: " + e);
    }
    escribir_todo(s, pedido + "\n");
    std::string respuesta = leer_linea(s, 10000);
    close(s);
    return respuesta;
}

class InstanciaFlock final : public InstanciaUnica {
public:
    InstanciaFlock(int candado, int escucha) : candado_(candado), escucha_(escucha) {}
    // The lock and the socket stay open until the process ends: the kernel releases the lock then.

    void atender(std::function<std::string(const std::string&)> al_pedido) override {
        int escucha = escucha_;
        Hecho lanzado = lanzar_hilo(
            "[arranque] la escucha de otros arranques", [escucha, al_pedido = std::move(al_pedido)] {
                while (true) {
                    int cliente = accept4(escucha, nullptr, nullptr, SOCK_CLOEXEC);
                    if (cliente < 0) {
                        if (errno == EINTR || errno == ECONNABORTED) continue;
                        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            continue;
                        }
                        return;
                    }
                    // Only our own user may drive the instance (the folder is private too).
                    ucred credencial{};
                    socklen_t largo = sizeof credencial;
                    if (getsockopt(cliente, SOL_SOCKET, SO_PEERCRED, &credencial, &largo) != 0 ||
                        credencial.uid != getuid()) {
                        close(cliente);
                        continue;
                    }
                    std::string pedido = leer_linea(cliente, 2000);
                    std::string respuesta;
                    try {
                        respuesta = al_pedido(pedido);
                    } catch (...) {
                        informar_excepcion("[arranque] el pedido de otro arranque");
                        respuesta = "error";
                    }
                    escribir_todo(cliente, respuesta + "\n");
                    close(cliente);
                }
            });
        // Without the thread later launches get no answer and report it themselves.
        if (!lanzado) informar("[arranque] la escucha de otros arranques: " + lanzado.error());
    }

private:
    int candado_;
    int escucha_;
};

}  // namespace

Resultado<Reclamo> reclamar_instancia(const std::string& pedido) {
    auto carpeta = carpeta_ejecucion();
    if (!carpeta) return carpeta.fallo();
    auto d = direccion(*carpeta);
    if (!d) return d.fallo();
    std::string ruta_candado = *carpeta + "/sibra.lock";
    int candado = open(ruta_candado.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (candado < 0) return fallo("no se pudo abrir el candado de la instancia: " + error_sistema());
    if (flock(candado, LOCK_EX | LOCK_NB) == 0) {
        unlink(d->sun_path);  // left behind by an instance that died
        int escucha = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (escucha < 0 || bind(escucha, reinterpret_cast<const sockaddr*>(&*d), sizeof *d) != 0 ||
            listen(escucha, 16) != 0) {
            std::string e = error_sistema();
            if (escucha >= 0) close(escucha);
            close(candado);
            return fallo("no se pudo abrir el socket de la instancia: " + e);
        }
        chmod(d->sun_path, 0600);
        Reclamo r;
        r.primaria = std::make_unique<InstanciaFlock>(candado, escucha);
        return r;
    }
    close(candado);
    // The running instance may hold the lock before it listens: try for a few seconds.
    std::string ultimo;
    for (int intento = 0; intento < 50; ++intento) {
        auto respuesta = enviar(*d, pedido);
        if (respuesta) {
            Reclamo r;
            r.respuesta = *respuesta;
            return r;
        }
        ultimo = respuesta.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return fallo(ultimo);
}

Resultado<std::string> pedir_a_instancia(const std::string& pedido) {
    auto carpeta = carpeta_ejecucion();
    if (!carpeta) return carpeta.fallo();
    auto d = direccion(*carpeta);
    if (!d) return d.fallo();
    return enviar(*d, pedido);
}
