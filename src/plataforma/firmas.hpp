#pragma once

#include <memory>
#include <string>
#include <string_view>

// Ed25519 signature checks and the BLAKE2b-512 digest, for the signed update packages. Any thread.
class Firmas {
public:
    virtual ~Firmas() = default;
    // true only when `firma` (64 bytes) is a valid signature of `mensaje` by `clave_publica` (32 bytes).
    virtual bool verificar_ed25519(std::string_view clave_publica, std::string_view mensaje,
                                   std::string_view firma) = 0;
    // The 64 raw bytes of the BLAKE2b-512 digest.
    virtual std::string blake2b_512(std::string_view datos) = 0;
};
