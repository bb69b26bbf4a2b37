#include "plataforma/proteccion.hpp"

#include "plataforma/credenciales.hpp"
#include "plataforma/fabrica.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>

namespace {

constexpr char VERSION = '\x01';
constexpr int NONCE = 12;
constexpr int ETIQUETA = 16;
constexpr int CLAVE = 32;
const char* const ENTRADA = "clave_acceso";

struct BorrarCtx {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, BorrarCtx>;

const unsigned char* u(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* u(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

std::string base64(const std::string& b) {
    std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(u(out), u(b), static_cast<int>(b.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> de_base64(const std::string& t) {
    if (t.size() % 4 != 0) return std::nullopt;
    std::string out(3 * (t.size() / 4), '\0');
    const int n = EVP_DecodeBlock(u(out), u(t), static_cast<int>(t.size()));
    if (n < 0) return std::nullopt;
    size_t relleno = 0;
    if (!t.empty() && t.back() == '=') relleno++;
    if (t.size() > 1 && t[t.size() - 2] == '=') relleno++;
    out.resize(static_cast<size_t>(n) - relleno);
    return out;
}

// The key lives in the credential store, so the file alone never reveals the token.
class ProteccionAes final : public Proteccion {
public:
    explicit ProteccionAes(Credenciales& c) : credenciales_(c) {}

    Resultado<std::string> proteger(const std::string& claro) override {
        auto clave = clave_(true);
        if (!clave) return clave.fallo();
        std::string nonce(NONCE, '\0');
        if (RAND_bytes(u(nonce), NONCE) != 1) return fallo("no se pudieron obtener bytes aleatorios");
        Ctx ctx(EVP_CIPHER_CTX_new());
        std::string cifrado(claro.size(), '\0');
        int n = 0, fin = 0;
        std::string etiqueta(ETIQUETA, '\0');
        if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(*clave), u(nonce)) != 1 ||
            EVP_EncryptUpdate(ctx.get(), u(cifrado), &n, u(claro), static_cast<int>(claro.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), u(cifrado) + n, &fin) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, ETIQUETA, u(etiqueta)) != 1)
            return fallo("no se pudo proteger el dato");
        return std::string(1, VERSION) + nonce + cifrado + etiqueta;
    }

    std::optional<std::string> desproteger(const std::string& p) override {
        if (p.size() < 1 + NONCE + ETIQUETA || p[0] != VERSION) return std::nullopt;
        auto clave = clave_(false);
        if (!clave) return std::nullopt;
        const std::string nonce = p.substr(1, NONCE);
        const std::string cifrado = p.substr(1 + NONCE, p.size() - 1 - NONCE - ETIQUETA);
        std::string etiqueta = p.substr(p.size() - ETIQUETA);
        Ctx ctx(EVP_CIPHER_CTX_new());
        std::string claro(cifrado.size(), '\0');
        int n = 0, fin = 0;
        if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(*clave), u(nonce)) != 1 ||
            EVP_DecryptUpdate(ctx.get(), u(claro), &n, u(cifrado), static_cast<int>(cifrado.size())) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, ETIQUETA, etiqueta.data()) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), u(claro) + n, &fin) != 1)
            return std::nullopt;
        return claro;
    }

private:
    // The key of this user; made and stored the first time something is protected.
    Resultado<std::string> clave_(bool crear) {
        std::lock_guard bloqueo(candado_);
        if (!clave_en_memoria_.empty()) return clave_en_memoria_;
        auto guardada = credenciales_.leer(ENTRADA);
        if (!guardada) return guardada.fallo();
        if (guardada->has_value()) {
            auto bytes = de_base64(**guardada);
            if (bytes && bytes->size() == CLAVE) return clave_en_memoria_ = *bytes;
        }
        if (!crear) return fallo("no hay clave de protección");
        std::string nueva(CLAVE, '\0');
        if (RAND_bytes(u(nueva), CLAVE) != 1) return fallo("no se pudieron obtener bytes aleatorios");
        auto hecho = credenciales_.guardar(ENTRADA, base64(nueva));
        if (!hecho) return hecho.fallo();
        return clave_en_memoria_ = nueva;
    }

    Credenciales& credenciales_;
    std::mutex candado_;
    std::string clave_en_memoria_;
};

}  // namespace

std::unique_ptr<Proteccion> crear_proteccion(Credenciales& credenciales) {
    return std::make_unique<ProteccionAes>(credenciales);
}
