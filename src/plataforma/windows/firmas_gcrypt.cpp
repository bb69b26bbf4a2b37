#include "plataforma/firmas.hpp"

#include "plataforma/fabrica.hpp"

#include <gcrypt.h>

#include <memory>
#include <mutex>

namespace {

struct LiberarSexp {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, LiberarSexp>;

// Builds one S-expression from the format and its byte arguments (each "%b": length, then pointer).
template <typename... A>
Sexp sexp(const char* formato, A... argumentos) {
    gcry_sexp_t s = nullptr;
    if (gcry_sexp_build(&s, nullptr, formato, argumentos...) != 0) return Sexp{};
    return Sexp(s);
}

// libgcrypt wants its version check before any other call, once per process. Only public keys are
// handled here, so no secure memory is set up.
bool iniciar() {
    static std::once_flag una_vez;
    static bool listo = false;
    std::call_once(una_vez, [] {
        if (!gcry_check_version(GCRYPT_VERSION)) return;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        listo = true;
    });
    return listo;
}

class FirmasGcrypt final : public Firmas {
public:
    bool verificar_ed25519(std::string_view clave_publica, std::string_view mensaje, std::string_view firma) override {
        if (clave_publica.size() != 32 || firma.size() != 64 || mensaje.size() > 0x7fffffff || !iniciar()) return false;
        const int n = 32;
        Sexp clave = sexp("(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))", n, clave_publica.data());
        Sexp valor = sexp("(sig-val(eddsa(r %b)(s %b)))", n, firma.data(), n, firma.data() + 32);
        Sexp datos = sexp("(data(flags eddsa)(hash-algo sha512)(value %b))", static_cast<int>(mensaje.size()),
                          mensaje.empty() ? "" : mensaje.data());
        if (!clave || !valor || !datos) return false;
        return gcry_pk_verify(valor.get(), datos.get(), clave.get()) == 0;
    }

    std::string blake2b_512(std::string_view datos) override {
        if (!iniciar()) return {};
        std::string resumen(64, '\0');
        gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, resumen.data(), datos.data(), datos.size());
        return resumen;
    }
};

}  // namespace

std::unique_ptr<Firmas> crear_firmas() { return std::make_unique<FirmasGcrypt>(); }
