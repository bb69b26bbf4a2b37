#include "plataforma/linux/escucha_posix.hpp"

#include "plataforma/fabrica.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

std::string texto_error(int e) { return std::strerror(e); }

constexpr std::string_view DEMASIADO_LARGA = "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\n\r\n";

void cerrar(int fd) {
    if (fd >= 0) ::close(fd);
}

// Milliseconds from now until `hasta`, rounded up, at least 0: poll's time-out.
int ms_hasta(Reloj::time_point hasta) {
    const auto resta = hasta - Reloj::now();
    if (resta <= Reloj::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(resta).count());
}

// A connection after its answer: what the browser still sends is read and dropped until it closes or the
// time is up. Closing with unread bytes would send a reset, and the browser could drop the answer.
struct Drenando {
    int fd;
    Reloj::time_point hasta;
    std::size_t leidos = 0;
};

using Drenajes = std::vector<Drenando>;

class ConexionPosix final : public ConexionLocal {
public:
    ConexionPosix(int fd, std::string linea, std::weak_ptr<Drenajes> drenajes, std::chrono::milliseconds drenaje)
        : fd_(fd), linea_(std::move(linea)), drenajes_(std::move(drenajes)), drenaje_(drenaje) {}
    ~ConexionPosix() override { cerrar(fd_); }
    ConexionPosix(const ConexionPosix&) = delete;
    ConexionPosix& operator=(const ConexionPosix&) = delete;

    std::string leer_linea(std::size_t maximo, std::chrono::milliseconds) override { return linea_.substr(0, maximo); }

    void responder(std::string_view bytes) override {
        if (fd_ < 0) return;
        // The answers are small and fit the socket's buffer; a peer that does not read gets what fits.
        const auto hasta = Reloj::now() + std::chrono::milliseconds(200);
        std::size_t hecho = 0;
        while (hecho < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + hecho, bytes.size() - hecho, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                hecho += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, ms_hasta(hasta)) > 0) continue;
            }
            break;
        }
        ::shutdown(fd_, SHUT_WR);
        if (auto d = drenajes_.lock()) {
            d->push_back({fd_, Reloj::now() + drenaje_});
            fd_ = -1;
        }
    }

private:
    int fd_;
    std::string linea_;
    std::weak_ptr<Drenajes> drenajes_;
    std::chrono::milliseconds drenaje_;
};

// A connection whose first line is still coming.
struct Leyendo {
    int fd;
    Reloj::time_point hasta;
    std::string linea;
};

class EscuchaPosix final : public EscuchaLocal {
public:
    EscuchaPosix(int fd, std::uint16_t puerto, const LimitesEscucha& limites)
        : fd_(fd), puerto_(puerto), limites_(limites) {}

    ~EscuchaPosix() override {
        cerrar(fd_);
        for (auto& l : leyendo_) cerrar(l.fd);
        listas_.clear();
        // The last answers (the one that ended the sign-in above all) are drained to the end before the
        // sockets close, as long as their time lasts.
        while (!drenajes_->empty()) {
            cerrar_drenajes_hechos();
            if (drenajes_->empty()) break;
            std::vector<pollfd> p;
            Reloj::time_point primero = Reloj::time_point::max();
            for (const auto& d : *drenajes_) {
                p.push_back({d.fd, POLLIN, 0});
                primero = std::min(primero, d.hasta);
            }
            if (::poll(p.data(), p.size(), ms_hasta(primero)) < 0 && errno != EINTR) break;
            leer_drenajes(p, 0);
        }
        for (auto& d : *drenajes_) cerrar(d.fd);
    }

    std::uint16_t puerto() const override { return puerto_; }

    Resultado<std::unique_ptr<ConexionLocal>> aceptar(std::chrono::milliseconds espera) override {
        const auto hasta = Reloj::now() + espera;
        for (;;) {
            vencer();
            if (!listas_.empty()) {
                std::unique_ptr<ConexionLocal> r = std::move(listas_.front());
                listas_.pop_front();
                return r;
            }
            // Every connection is polled with the listener, each to its own deadline.
            std::vector<pollfd> p;
            p.reserve(1 + leyendo_.size() + drenajes_->size());
            p.push_back({fd_, POLLIN, 0});
            Reloj::time_point despertar = hasta;
            for (const auto& l : leyendo_) {
                p.push_back({l.fd, POLLIN, 0});
                despertar = std::min(despertar, l.hasta);
            }
            for (const auto& d : *drenajes_) {
                p.push_back({d.fd, POLLIN, 0});
                despertar = std::min(despertar, d.hasta);
            }
            const bool ultima = Reloj::now() >= hasta;
            const int r = ::poll(p.data(), p.size(), ultima ? 0 : ms_hasta(despertar));
            if (r < 0) {
                if (errno == EINTR) continue;
                return fallo(texto_error(errno));
            }
            // Reading the connections first: those accepted now come after them in `p`'s order.
            leer_drenajes(p, 1 + leyendo_.size());
            leer_lineas(p);
            if (p[0].revents & POLLIN) {
                if (auto hecho = aceptar_nuevas(); !hecho) return hecho.fallo();
            }
            if (listas_.empty() && ultima) return std::unique_ptr<ConexionLocal>{};
        }
    }

private:
    Hecho aceptar_nuevas() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return {};
                return fallo(texto_error(errno));
            }
            if (leyendo_.size() >= limites_.conexiones_maximas) {
                // Too many silent connections: the oldest one goes, so a new one is always heard.
                cerrar(leyendo_.front().fd);
                leyendo_.erase(leyendo_.begin());
            }
            leyendo_.push_back({c, Reloj::now() + limites_.por_conexion, {}});
        }
    }

    enum class Fin { Linea, DemasiadoLarga, Cerrada };

    // Connection `i` is done reading: handed over with its line, refused, or closed unanswered.
    void terminar(std::size_t i, Fin fin) {
        Leyendo l = std::move(leyendo_[i]);
        leyendo_.erase(leyendo_.begin() + static_cast<std::ptrdiff_t>(i));
        if (fin == Fin::Cerrada) {
            cerrar(l.fd);
            return;
        }
        auto c = std::make_unique<ConexionPosix>(l.fd, std::move(l.linea), drenajes_, limites_.drenaje);
        if (fin == Fin::DemasiadoLarga) c->responder(DEMASIADO_LARGA);
        else listas_.push_back(std::move(c));
    }

    // Reads what came on the connections polled in p[1 .. leyendo_.size()]: a line that ends is handed
    // over, one past the cap is refused, a peer that stops or fails before its line ends is closed.
    void leer_lineas(const std::vector<pollfd>& p) {
        std::vector<std::pair<std::size_t, Fin>> hechas;
        char buf[4096];
        const std::size_t n_leyendo = std::min(leyendo_.size(), p.size() - 1);
        for (std::size_t i = 0; i < n_leyendo; ++i) {
            if (!p[1 + i].revents) continue;
            Leyendo& l = leyendo_[i];
            for (;;) {
                // One byte beyond the cap tells a line that is too long from one that just fits.
                const std::size_t quiero = std::min(sizeof buf, limites_.linea_maxima + 1 - l.linea.size());
                const ssize_t n = ::recv(l.fd, buf, quiero, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n <= 0) {
                    hechas.emplace_back(i, Fin::Cerrada);
                    break;
                }
                const auto* lf = static_cast<const char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
                const std::size_t hasta_lf = lf ? static_cast<std::size_t>(lf - buf + 1) : static_cast<std::size_t>(n);
                if (l.linea.size() + hasta_lf > limites_.linea_maxima) {
                    l.linea.append(buf, limites_.linea_maxima - l.linea.size());
                    hechas.emplace_back(i, Fin::DemasiadoLarga);
                    break;
                }
                l.linea.append(buf, hasta_lf);
                if (lf) {
                    hechas.emplace_back(i, Fin::Linea);  // the rest of the request is drained after the answer
                    break;
                }
            }
        }
        const std::size_t antes = listas_.size();
        for (auto it = hechas.rbegin(); it != hechas.rend(); ++it) terminar(it->first, it->second);
        // Handed over in the order their connections came.
        std::reverse(listas_.begin() + static_cast<std::ptrdiff_t>(antes), listas_.end());
    }

    void leer_drenajes(const std::vector<pollfd>& p, std::size_t desde) {
        char buf[4096];
        Drenajes& d = *drenajes_;
        const std::size_t n_drenajes = std::min(d.size(), p.size() - std::min(p.size(), desde));
        for (std::size_t i = 0; i < n_drenajes; ++i) {
            if (!p[desde + i].revents) continue;
            for (;;) {
                const ssize_t n = ::recv(d[i].fd, buf, sizeof buf, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n <= 0 || (d[i].leidos += static_cast<std::size_t>(n)) > 65536) {
                    d[i].hasta = Reloj::time_point::min();  // done: closed below
                    break;
                }
            }
        }
        cerrar_drenajes_hechos();
    }

    // Closes the connections that are drained or whose time is up.
    void cerrar_drenajes_hechos() {
        const auto ahora = Reloj::now();
        auto& d = *drenajes_;
        d.erase(std::remove_if(d.begin(), d.end(),
                               [ahora](const Drenando& x) {
                                   if (x.hasta > ahora) return false;
                                   cerrar(x.fd);
                                   return true;
                               }),
                d.end());
    }

    // Connections whose first line did not end in time are closed unanswered.
    void vencer() {
        const auto ahora = Reloj::now();
        for (std::size_t i = 0; i < leyendo_.size();) {
            if (leyendo_[i].hasta <= ahora) terminar(i, Fin::Cerrada);
            else ++i;
        }
        cerrar_drenajes_hechos();
    }

    int fd_;
    std::uint16_t puerto_;
    LimitesEscucha limites_;
    std::vector<Leyendo> leyendo_;                       // in the order they were accepted
    std::deque<std::unique_ptr<ConexionPosix>> listas_;  // whole first lines, not yet handed over
    std::shared_ptr<Drenajes> drenajes_ = std::make_shared<Drenajes>();
};

class RedPosix final : public RedLocal {
public:
    explicit RedPosix(const LimitesEscucha& limites) : limites(limites) {}

    Resultado<std::unique_ptr<EscuchaLocal>> escuchar(std::uint16_t puerto) override {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return fallo(texto_error(errno));
        auto escucha = std::make_unique<EscuchaPosix>(fd, puerto, limites);
        // A connection of an earlier sign-in in TIME_WAIT must not hold the port; a live listener still does.
        const int si = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_port = htons(puerto);
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) return fallo(texto_error(errno));
        // A full backlog would drop the browser's connection attempt for a second or more.
        if (::listen(fd, SOMAXCONN) != 0) return fallo(texto_error(errno));
        return std::unique_ptr<EscuchaLocal>(std::move(escucha));
    }

    LimitesEscucha limites;
};

}  // namespace

std::unique_ptr<RedLocal> crear_red_local() { return std::make_unique<RedPosix>(LimitesEscucha{}); }
std::unique_ptr<RedLocal> crear_red_local(const LimitesEscucha& limites) { return std::make_unique<RedPosix>(limites); }
