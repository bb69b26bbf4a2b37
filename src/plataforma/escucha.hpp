#pragma once

#include "comun/resultado.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A TCP listener on 127.0.0.1 for the browser's return during a sign-in. All calls of one listener and
// its connections come from one thread.

class ConexionLocal {
public:
    virtual ~ConexionLocal() = default;
    // The request's first line up to and including its line feed, reading at most `maximo` bytes within
    // `limite` in all. What was read when the limit, the cap or an error came is returned as it is.
    virtual std::string leer_linea(std::size_t maximo, std::chrono::milliseconds limite) = 0;
    // Writes the answer and ends the connection so that the browser sees it whole (write failures ignored).
    virtual void responder(std::string_view bytes) = 0;
};

class EscuchaLocal {
public:
    virtual ~EscuchaLocal() = default;
    virtual std::uint16_t puerto() const = 0;
    // Waits up to `espera` for a connection; nullptr when none came. A failure is the socket error's text.
    virtual Resultado<std::unique_ptr<ConexionLocal>> aceptar(std::chrono::milliseconds espera) = 0;
};

class RedLocal {
public:
    virtual ~RedLocal() = default;
    // Binds 127.0.0.1:puerto; a failure (port in use or any other) carries the socket error's text.
    virtual Resultado<std::unique_ptr<EscuchaLocal>> escuchar(std::uint16_t puerto) = 0;
};

std::unique_ptr<RedLocal> crear_red_local();
