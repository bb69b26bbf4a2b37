#pragma once

#include "comun/resultado.hpp"

#include <memory>
#include <string>

// The user's web browser. Any thread; returns once the browser was asked to open the address.
class Navegador {
public:
    virtual ~Navegador() = default;
    virtual Hecho abrir(const std::string& url) = 0;
};

// The desktop's default handler for web addresses; never through a shell.
std::unique_ptr<Navegador> crear_navegador();
