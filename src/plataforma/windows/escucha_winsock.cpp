#include "plataforma/escucha.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The browser's return must not wait behind a connection that sends nothing (a browser's speculative
// connection, a port scanner): every connection gets a short time of its own to send its first line, and
// all of them are read side by side. A line longer than the read buffer is refused, never cut.
constexpr std::size_t LINEA_MAXIMA = 8192;
constexpr auto TIEMPO_CONEXION = 2s;
constexpr std::size_t PENDIENTES_MAXIMAS = 32;
constexpr std::string_view DEMASIADO_LARGA = "HTTP/1.1 414 URI Too Long\r\nConnection: close\r\n\r\n";

std::string texto_error(int e) { return detalle::texto_error_windows(static_cast<unsigned long>(e)); }

// Winsock counts its users; each object that holds sockets is one.
class UsoWinsock {
public:
    UsoWinsock() {
        WSADATA d;
        listo_ = WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }
    ~UsoWinsock() {
        if (listo_) WSACleanup();
    }
    UsoWinsock(const UsoWinsock&) = delete;
    UsoWinsock& operator=(const UsoWinsock&) = delete;
    bool listo() const { return listo_; }

private:
    bool listo_ = false;
};

class Socket {
public:
    explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
    Socket(Socket&& o) noexcept : s_(std::exchange(o.s_, INVALID_SOCKET)) {}
    Socket& operator=(Socket&& o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Socket() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
    }
    SOCKET get() const { return s_; }

private:
    SOCKET s_;
};

// Reads what the peer still sends, for at most `espera`, so that closing does not reset the connection
// (a reset can make the browser drop the answer it has not shown yet).
void drenar(SOCKET s, std::chrono::milliseconds espera) {
    const auto hasta = Reloj::now() + espera;
    char buf[4096];
    std::size_t drenado = 0;
    while (drenado < 65536) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - Reloj::now()).count();
        WSAPOLLFD p{s, POLLRDNORM, 0};
        if (WSAPoll(&p, 1, static_cast<INT>(std::max<long long>(resta, 0))) <= 0) return;
        const int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) return;
        drenado += static_cast<std::size_t>(n);
    }
}

// Writes the whole answer, ends our side, drains briefly; the caller closes.
void terminar(SOCKET s, std::string_view bytes, std::chrono::milliseconds drenaje) {
    u_long bloqueante = 0;
    ioctlsocket(s, FIONBIO, &bloqueante);
    const DWORD plazo_envio = 2000;
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&plazo_envio), sizeof plazo_envio);
    std::size_t hecho = 0;
    while (hecho < bytes.size()) {
        const int n = send(s, bytes.data() + hecho,
                           static_cast<int>(std::min<std::size_t>(bytes.size() - hecho, 1 << 20)), 0);
        if (n <= 0) break;
        hecho += static_cast<std::size_t>(n);
    }
    shutdown(s, SD_SEND);
    drenar(s, drenaje);
}

class ConexionWinsock final : public ConexionLocal {
public:
    ConexionWinsock(Socket s, std::string linea) : s_(std::move(s)), linea_(std::move(linea)) {}

    // The listener hands over a connection only once its whole first line has come.
    std::string leer_linea(std::size_t maximo, std::chrono::milliseconds) override { return linea_.substr(0, maximo); }

    void responder(std::string_view bytes) override { terminar(s_.get(), bytes, 500ms); }

private:
    UsoWinsock winsock_;
    Socket s_;
    std::string linea_;
};

struct Pendiente {
    Socket s;
    std::string recibido;
    Reloj::time_point hasta;
};

class EscuchaWinsock final : public EscuchaLocal {
public:
    EscuchaWinsock(Socket s, std::uint16_t puerto) : s_(std::move(s)), puerto_(puerto) {}

    std::uint16_t puerto() const override { return puerto_; }

    Resultado<std::unique_ptr<ConexionLocal>> aceptar(std::chrono::milliseconds espera) override {
        const auto hasta = Reloj::now() + espera;
        for (;;) {
            const auto ahora = Reloj::now();
            std::erase_if(pendientes_, [&](const Pendiente& p) { return ahora >= p.hasta; });
            auto proximo = hasta;
            for (const auto& p : pendientes_) proximo = std::min(proximo, p.hasta);
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(proximo - ahora).count();

            std::vector<WSAPOLLFD> fds{{s_.get(), POLLRDNORM, 0}};
            for (const auto& p : pendientes_) fds.push_back({p.s.get(), POLLRDNORM, 0});
            const int r = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()),
                                  static_cast<INT>(std::max<long long>(resta, 0)));
            if (r == SOCKET_ERROR) return fallo(texto_error(WSAGetLastError()));

            // Only the sockets polled this turn: a connection accepted below waits for the next one.
            for (std::size_t i = fds.size() - 1; i >= 1; --i) {
                if (!fds[i].revents) continue;
                if (auto lista = leer_pendiente_(i - 1)) return std::unique_ptr<ConexionLocal>(std::move(lista));
            }
            if (fds[0].revents) {
                if (auto hecho = aceptar_nuevas_(); !hecho) return hecho.fallo();
            }
            if (Reloj::now() >= hasta) return std::unique_ptr<ConexionLocal>{};
        }
    }

private:
    Hecho aceptar_nuevas_() {
        for (;;) {
            // Accepted sockets inherit the listener's non-blocking mode.
            Socket c(accept(s_.get(), nullptr, nullptr));
            if (c.get() == INVALID_SOCKET) {
                const int e = WSAGetLastError();
                if (e == WSAEWOULDBLOCK || e == WSAECONNRESET || e == WSAEINTR) return {};
                return fallo(texto_error(e));
            }
            if (pendientes_.size() >= PENDIENTES_MAXIMAS) pendientes_.erase(pendientes_.begin());
            pendientes_.push_back({std::move(c), {}, Reloj::now() + TIEMPO_CONEXION});
        }
    }

    // Reads what connection `i` sent; the connection when its first line is whole.
    std::unique_ptr<ConexionWinsock> leer_pendiente_(std::size_t i) {
        Pendiente& p = pendientes_[i];
        char buf[4096];
        const int quiero = static_cast<int>(std::min(sizeof buf, LINEA_MAXIMA - p.recibido.size()));
        const int n = recv(p.s.get(), buf, quiero, 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return nullptr;
        if (n <= 0) {
            pendientes_.erase(pendientes_.begin() + static_cast<std::ptrdiff_t>(i));
            return nullptr;
        }
        const std::size_t antes = p.recibido.size();
        p.recibido.append(buf, static_cast<std::size_t>(n));
        if (const auto lf = p.recibido.find('\n', antes); lf != std::string::npos) {
            auto lista = std::make_unique<ConexionWinsock>(std::move(p.s), p.recibido.substr(0, lf + 1));
            pendientes_.erase(pendientes_.begin() + static_cast<std::ptrdiff_t>(i));
            return lista;
        }
        if (p.recibido.size() >= LINEA_MAXIMA) {
            terminar(p.s.get(), DEMASIADO_LARGA, 0ms);
            pendientes_.erase(pendientes_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return nullptr;
    }

    UsoWinsock winsock_;
    Socket s_;
    std::uint16_t puerto_;
    std::vector<Pendiente> pendientes_;
};

class RedWinsock final : public RedLocal {
public:
    Resultado<std::unique_ptr<EscuchaLocal>> escuchar(std::uint16_t puerto) override {
        UsoWinsock winsock;
        if (!winsock.listo()) return fallo(texto_error(WSAGetLastError()));
        Socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (s.get() == INVALID_SOCKET) return fallo(texto_error(WSAGetLastError()));
        // No other program may bind the same port beside us and hear the browser's return.
        const BOOL si = TRUE;
        setsockopt(s.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&si), sizeof si);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_port = htons(puerto);
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(s.get(), reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || listen(s.get(), 16) != 0)
            return fallo(texto_error(WSAGetLastError()));
        u_long no_bloqueante = 1;
        if (ioctlsocket(s.get(), FIONBIO, &no_bloqueante) != 0) return fallo(texto_error(WSAGetLastError()));
        int largo = sizeof dir;
        if (getsockname(s.get(), reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
            return fallo(texto_error(WSAGetLastError()));
        return std::unique_ptr<EscuchaLocal>(std::make_unique<EscuchaWinsock>(std::move(s), ntohs(dir.sin_port)));
    }
};

}  // namespace

std::unique_ptr<RedLocal> crear_red_local() { return std::make_unique<RedWinsock>(); }
