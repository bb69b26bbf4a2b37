#pragma once

#include "comun/resultado.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A TCP listener on 127.0.0.1 for the browser's return during a sign-in. It reads its connections side by
// side, each with a short time of its own for its first line, so that idle or slow ones cannot hold off the
// browser's real request; a first line longer than the read buffer (8,192 bytes) is refused by the listener,
// never handed over cut. All calls of one listener and its connections come from one thread.

class ConexionLocal {
public:
    virtual ~ConexionLocal() = default;
    // The request's first line up to and including its line feed, at most `maximo` bytes of it. The
    // listener hands over a connection only once that line is whole, so this does not wait.
    virtual std::string leer_linea(std::size_t maximo, std::chrono::milliseconds limite) = 0;
    // Writes the answer and ends the connection so that the browser sees it whole (write failures ignored);
    // what the browser still sends is drained without holding up the caller.
    virtual void responder(std::string_view bytes) = 0;
};

class EscuchaLocal {
public:
    virtual ~EscuchaLocal() = default;
    virtual std::uint16_t puerto() const = 0;
    // Accepts and reads side by side for up to `espera`, and hands over the first connection whose first
    // line is whole; nullptr when none came. Connections that end or run out of time before that are
    // closed unanswered. A failure is the socket error's text.
    virtual Resultado<std::unique_ptr<ConexionLocal>> aceptar(std::chrono::milliseconds espera) = 0;
};

class RedLocal {
public:
    virtual ~RedLocal() = default;
    // Binds 127.0.0.1:puerto; a failure (port in use or any other) carries the socket error's text.
    virtual Resultado<std::unique_ptr<EscuchaLocal>> escuchar(std::uint16_t puerto) = 0;
};
