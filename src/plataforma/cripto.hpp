#pragma once

#include "comun/resultado.hpp"

#include <cstddef>
#include <memory>
#include <string>

// Secure random bytes and digests. Any thread.
class Cripto {
public:
    virtual ~Cripto() = default;
    virtual Resultado<std::string> aleatorio(std::size_t bytes) = 0;
    // The 32 raw bytes of the SHA-256 digest.
    virtual std::string sha256(const std::string& datos) = 0;
};
