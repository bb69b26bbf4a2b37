#include "plataforma/escucha.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Reloj = std::chrono::steady_clock;

std::string texto_error(int e) { return std::strerror(e); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits until fd is readable or the deadline passes; false on time-out or error.
bool esperar_lectura(int fd, Reloj::time_point hasta) {
    for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - Reloj::now()).count();
        if (resta <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(resta));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

class ConexionPosix final : public ConexionLocal {
public:
    explicit ConexionPosix(int fd) : fd_(fd) {}

    std::string leer_linea(std::size_t maximo, std::chrono::milliseconds limite) override {
        const auto hasta = Reloj::now() + limite;
        std::string linea;
        char buf[8192];
        while (linea.size() < maximo) {
            if (!esperar_lectura(fd_.get(), hasta)) break;
            const size_t quiero = std::min(sizeof buf, maximo - linea.size());
            const ssize_t n = ::recv(fd_.get(), buf, quiero, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const auto* lf = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(n)));
            if (lf) {
                linea.append(buf, static_cast<size_t>(lf - buf + 1));
                return linea;  // the rest of the request is drained after the answer
            }
            linea.append(buf, static_cast<size_t>(n));
        }
        return linea;
    }

    void responder(std::string_view bytes) override {
        size_t hecho = 0;
        while (hecho < bytes.size()) {
            const ssize_t n = ::send(fd_.get(), bytes.data() + hecho, bytes.size() - hecho, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            hecho += static_cast<size_t>(n);
        }
        // Closing with unread request bytes would send a reset and the browser could drop the answer:
        // end our side first, then drain what the browser still sends, briefly.
        ::shutdown(fd_.get(), SHUT_WR);
        const auto hasta = Reloj::now() + std::chrono::milliseconds(500);
        char buf[4096];
        size_t drenado = 0;
        while (drenado < 65536 && esperar_lectura(fd_.get(), hasta)) {
            const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            drenado += static_cast<size_t>(n);
        }
    }

private:
    Descriptor fd_;
};

class EscuchaPosix final : public EscuchaLocal {
public:
    EscuchaPosix(int fd, std::uint16_t puerto) : fd_(fd), puerto_(puerto) {}

    std::uint16_t puerto() const override { return puerto_; }

    Resultado<std::unique_ptr<ConexionLocal>> aceptar(std::chrono::milliseconds espera) override {
        pollfd p{fd_.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(espera.count()));
        if (r < 0 && errno != EINTR) return fallo(texto_error(errno));
        if (r <= 0) return std::unique_ptr<ConexionLocal>{};
        const int c = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                return std::unique_ptr<ConexionLocal>{};
            return fallo(texto_error(errno));
        }
        return std::unique_ptr<ConexionLocal>(std::make_unique<ConexionPosix>(c));
    }

private:
    Descriptor fd_;
    std::uint16_t puerto_;
};

class RedPosix final : public RedLocal {
public:
    Resultado<std::unique_ptr<EscuchaLocal>> escuchar(std::uint16_t puerto) override {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return fallo(texto_error(errno));
        auto escucha = std::make_unique<EscuchaPosix>(fd, puerto);
        // A connection of an earlier sign-in in TIME_WAIT must not hold the port; a live listener still does.
        const int si = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_port = htons(puerto);
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) return fallo(texto_error(errno));
        if (::listen(fd, 16) != 0) return fallo(texto_error(errno));
        return std::unique_ptr<EscuchaLocal>(std::move(escucha));
    }
};

}  // namespace

std::unique_ptr<RedLocal> crear_red_local() { return std::make_unique<RedPosix>(); }
