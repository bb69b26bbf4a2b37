#pragma once

#include "comun/resultado.hpp"

#include <functional>
#include <memory>
#include <string>

// One running instance per user and session. The first launch holds a lock for the life of its process
// and listens on a private socket; a later launch hands its request to it and ends.
class InstanciaUnica {
public:
    virtual ~InstanciaUnica() = default;
    // Starts answering later launches, on a thread of the instance's own: `al_pedido` gets each request
    // line and returns the answer line. Call once.
    virtual void atender(std::function<std::string(const std::string& pedido)> al_pedido) = 0;
};

struct Reclamo {
    // Set when this process is the running instance; empty when another instance took `pedido`.
    std::unique_ptr<InstanciaUnica> primaria;
    std::string respuesta;  // the other instance's answer
};

// Call before the toolkit starts. An error: the runtime folder is unsafe, or another instance holds the
// lock but did not answer.
Resultado<Reclamo> reclamar_instancia(const std::string& pedido);
