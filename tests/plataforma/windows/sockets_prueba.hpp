#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Plain Winsock peers for the tests: a client socket, and a server that answers each connection with a
// handler of the test's own (what a real server would never send: nothing, a trickle, too much).

class UsoWinsockPrueba {
public:
    UsoWinsockPrueba() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~UsoWinsockPrueba() { WSACleanup(); }
};

class SocketPrueba {
public:
    explicit SocketPrueba(SOCKET s = INVALID_SOCKET) : s_(s) {}
    SocketPrueba(SocketPrueba&& o) noexcept : s_(o.s_) { o.s_ = INVALID_SOCKET; }
    SocketPrueba(const SocketPrueba&) = delete;
    ~SocketPrueba() { cerrar(); }
    SOCKET get() const { return s_; }
    void cerrar() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }

    static SocketPrueba conectar(std::uint16_t puerto) {
        SocketPrueba s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_port = htons(puerto);
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s.get(), reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) s.cerrar();
        return s;
    }

    bool enviar(std::string_view bytes) const {
        while (!bytes.empty()) {
            const int n = send(s_, bytes.data(), static_cast<int>(bytes.size()), 0);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Everything until the peer ends the connection or `limite` passes; `cerrada` tells whether it
    // ended in order (not reset, not still open).
    std::string leer_todo(std::chrono::milliseconds limite, bool* cerrada = nullptr) const {
        const auto hasta = std::chrono::steady_clock::now() + limite;
        std::string todo;
        char buf[8192];
        if (cerrada) *cerrada = false;
        for (;;) {
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta -
                                                                                     std::chrono::steady_clock::now());
            if (resta.count() <= 0) return todo;
            WSAPOLLFD p{s_, POLLRDNORM, 0};
            if (WSAPoll(&p, 1, static_cast<INT>(resta.count())) <= 0) return todo;
            const int n = recv(s_, buf, sizeof buf, 0);
            if (n == 0 && cerrada) *cerrada = true;
            if (n <= 0) return todo;
            todo.append(buf, static_cast<std::size_t>(n));
        }
    }

private:
    SOCKET s_;
};

// Serves each connection on a thread of its own with `atender`, until destroyed.
class ServidorCrudo {
public:
    using Atender = std::function<void(SOCKET, const std::atomic<bool>& parar)>;

    explicit ServidorCrudo(Atender atender)
        : atender_(std::move(atender)), escucha_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(escucha_.get(), reinterpret_cast<sockaddr*>(&dir), sizeof dir);
        listen(escucha_.get(), 16);
        int largo = sizeof dir;
        getsockname(escucha_.get(), reinterpret_cast<sockaddr*>(&dir), &largo);
        puerto_ = ntohs(dir.sin_port);
        hilo_ = std::thread([this] {
            for (;;) {
                WSAPOLLFD p{escucha_.get(), POLLRDNORM, 0};
                if (parar_) return;
                if (WSAPoll(&p, 1, 20) <= 0) continue;
                SOCKET c = accept(escucha_.get(), nullptr, nullptr);
                if (c == INVALID_SOCKET) continue;
                atendiendo_.emplace_back([this, c] {
                    SocketPrueba s(c);
                    atender_(s.get(), parar_);
                });
            }
        });
    }
    ~ServidorCrudo() {
        parar_ = true;
        hilo_.join();
        for (auto& h : atendiendo_) h.join();
    }
    std::uint16_t puerto() const { return puerto_; }
    std::string url(const std::string& ruta = "/") const {
        return "http://127.0.0.1:" + std::to_string(puerto_) + ruta;
    }

    // Reads the request's head (up to the blank line), so that the answer comes after it.
    static std::string leer_cabeza(SOCKET s) {
        std::string cabeza;
        char c;
        while (cabeza.find("\r\n\r\n") == std::string::npos && recv(s, &c, 1, 0) == 1) cabeza += c;
        return cabeza;
    }

private:
    UsoWinsockPrueba winsock_;
    Atender atender_;
    SocketPrueba escucha_;
    std::uint16_t puerto_ = 0;
    std::atomic<bool> parar_{false};
    std::thread hilo_;
    std::vector<std::thread> atendiendo_;
};
