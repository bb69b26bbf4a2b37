#include "plataforma/cripto.hpp"

#include "plataforma/fabrica.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace {

class CriptoOpenssl final : public Cripto {
public:
    Resultado<std::string> aleatorio(std::size_t bytes) override {
        std::string b(bytes, '\0');
        if (bytes > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), static_cast<int>(bytes)) != 1) {
            char texto[256];
            ERR_error_string_n(ERR_get_error(), texto, sizeof texto);
            return fallo(std::string("no se pudieron obtener bytes aleatorios: ") + texto);
        }
        return b;
    }

    std::string sha256(const std::string& datos) override {
        std::string d(SHA256_DIGEST_LENGTH, '\0');
        SHA256(reinterpret_cast<const unsigned char*>(datos.data()), datos.size(),
               reinterpret_cast<unsigned char*>(d.data()));
        return d;
    }
};

}  // namespace

std::unique_ptr<Cripto> crear_cripto() { return std::make_unique<CriptoOpenssl>(); }
