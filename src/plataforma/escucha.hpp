#pragma once

#include "comun/resultado.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A TCP listener on 127.0.0.1 for the browser's return during a sign-in. It serves its connections side by
// side, so that idle or slow ones cannot hold off the browser's real request. All calls of one listener and
// of its connections come from one thread; a connection does not outlive its listener.

class ConexionLocal {
public:
    virtual ~ConexionLocal() = default;
    // Writes the answer and ends the connection so that the browser sees it whole: what the browser still
    // sends is drained by the listener, without holding up the caller (write failures ignored).
    virtual void responder(std::string_view bytes) = 0;
};

// One connection's request, as far as the listener read it.
struct PeticionLocal {
    std::unique_ptr<ConexionLocal> conexion;
    // The first line up to and including its line feed; or what had come when the peer stopped sending,
    // failed or ran out of time.
    std::string linea;
    // The line passed the cap without a line feed: `linea` holds only its first bytes, never to be read.
    bool demasiado_larga = false;
};

struct LimitesEscucha {
    std::size_t linea_maxima = 8192;               // bytes of the first line, its line feed included
    std::chrono::milliseconds por_conexion{2000};  // from the accept to the end of the first line
    std::chrono::milliseconds drenaje{500};        // after the answer, for what the browser still sends
    std::size_t conexiones_maximas = 256;          // beyond this the oldest unanswered one is closed
};

class EscuchaLocal {
public:
    virtual ~EscuchaLocal() = default;
    virtual std::uint16_t puerto() const = 0;
    // Accepts connections and reads their first lines side by side for up to `espera`, and returns the
    // first request that is whole (or cut by the cap or the time limit); nothing when none came in that
    // time. A failure is the socket error's text.
    virtual Resultado<std::optional<PeticionLocal>> esperar_peticion(std::chrono::milliseconds espera) = 0;
};

class RedLocal {
public:
    virtual ~RedLocal() = default;
    // Binds 127.0.0.1:puerto; a failure (port in use or any other) carries the socket error's text.
    virtual Resultado<std::unique_ptr<EscuchaLocal>> escuchar(std::uint16_t puerto, const LimitesEscucha& limites = {}) = 0;
};

std::unique_ptr<RedLocal> crear_red_local();
