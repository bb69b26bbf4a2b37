#pragma once

#include <memory>
#include <optional>
#include <string>

// Opens an address in the user's default web browser. Any thread.
class Navegador {
public:
    virtual ~Navegador() = default;
    // Nothing when the browser was started; otherwise the system's error code
    // with which the caller composes its message.
    virtual std::optional<int> abrir(const std::string& direccion) = 0;
};
