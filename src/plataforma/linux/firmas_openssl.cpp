#include "plataforma/firmas.hpp"

#include "plataforma/fabrica.hpp"

#include <openssl/evp.h>

namespace {

struct BorrarClave {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BorrarContexto {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class FirmasOpenssl final : public Firmas {
public:
    bool verificar_ed25519(std::string_view clave_publica, std::string_view mensaje, std::string_view firma) override {
        if (clave_publica.size() != 32 || firma.size() != 64) return false;
        std::unique_ptr<EVP_PKEY, BorrarClave> clave(EVP_PKEY_new_raw_public_key(
            EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(clave_publica.data()),
            clave_publica.size()));
        if (!clave) return false;
        std::unique_ptr<EVP_MD_CTX, BorrarContexto> contexto(EVP_MD_CTX_new());
        if (!contexto || EVP_DigestVerifyInit(contexto.get(), nullptr, nullptr, nullptr, clave.get()) != 1)
            return false;
        return EVP_DigestVerify(contexto.get(), reinterpret_cast<const unsigned char*>(firma.data()), firma.size(),
                                reinterpret_cast<const unsigned char*>(mensaje.data()), mensaje.size()) == 1;
    }

    std::string blake2b_512(std::string_view datos) override {
        unsigned char resumen[EVP_MAX_MD_SIZE];
        unsigned int largo = 0;
        if (EVP_Digest(datos.data(), datos.size(), resumen, &largo, EVP_blake2b512(), nullptr) != 1) return {};
        return std::string(reinterpret_cast<const char*>(resumen), largo);
    }
};

}  // namespace

std::unique_ptr<Firmas> crear_firmas() { return std::make_unique<FirmasOpenssl>(); }
