#include "plataforma/windows/detalle/aes_gcm.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <memory>

namespace detalle {
namespace {

struct CerrarClave {
    void operator()(void* k) const { BCryptDestroyKey(static_cast<BCRYPT_KEY_HANDLE>(k)); }
};
using Clave = std::unique_ptr<void, CerrarClave>;

PUCHAR u(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }
PUCHAR u(std::string& s) { return reinterpret_cast<PUCHAR>(s.data()); }

// The AES provider in GCM mode, opened once for the process; BCrypt lets threads share it.
BCRYPT_ALG_HANDLE proveedor() {
    static const BCRYPT_ALG_HANDLE h = [] {
        BCRYPT_ALG_HANDLE a = nullptr;
        if (BCryptOpenAlgorithmProvider(&a, BCRYPT_AES_ALGORITHM, nullptr, 0) < 0) return BCRYPT_ALG_HANDLE{};
        if (BCryptSetProperty(a, BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                              sizeof(BCRYPT_CHAIN_MODE_GCM), 0) < 0) {
            BCryptCloseAlgorithmProvider(a, 0);
            return BCRYPT_ALG_HANDLE{};
        }
        return a;
    }();
    return h;
}

Clave clave_de(std::string_view clave) {
    BCRYPT_KEY_HANDLE k = nullptr;
    if (!proveedor() ||
        BCryptGenerateSymmetricKey(proveedor(), &k, nullptr, 0, u(clave), static_cast<ULONG>(clave.size()), 0) < 0)
        return Clave{};
    return Clave(k);
}

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO modo(std::string_view nonce, std::string& etiqueta) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO m;
    BCRYPT_INIT_AUTH_MODE_INFO(m);
    m.pbNonce = u(nonce);
    m.cbNonce = static_cast<ULONG>(nonce.size());
    m.pbTag = u(etiqueta);
    m.cbTag = static_cast<ULONG>(etiqueta.size());
    return m;
}

}  // namespace

Resultado<std::string> cifrar_aes_gcm(std::string_view clave, std::string_view nonce, std::string_view claro) {
    if (clave.size() != AES_GCM_CLAVE || nonce.size() != AES_GCM_NONCE)
        return fallo("clave o nonce de tamaño incorrecto");
    Clave k = clave_de(clave);
    if (!k) return fallo("no se pudo preparar la clave AES");
    std::string etiqueta(AES_GCM_ETIQUETA, '\0');
    auto m = modo(nonce, etiqueta);
    std::string cifrado(claro.size(), '\0');
    ULONG n = 0;
    const NTSTATUS st = BCryptEncrypt(k.get(), u(claro), static_cast<ULONG>(claro.size()), &m, nullptr, 0, u(cifrado),
                                      static_cast<ULONG>(cifrado.size()), &n, 0);
    if (st < 0) return fallo("no se pudo cifrar el dato");
    cifrado.resize(n);
    return cifrado + etiqueta;
}

std::optional<std::string> descifrar_aes_gcm(std::string_view clave, std::string_view nonce,
                                             std::string_view cifrado_y_etiqueta) {
    if (clave.size() != AES_GCM_CLAVE || nonce.size() != AES_GCM_NONCE || cifrado_y_etiqueta.size() < AES_GCM_ETIQUETA)
        return std::nullopt;
    Clave k = clave_de(clave);
    if (!k) return std::nullopt;
    const std::string_view cifrado = cifrado_y_etiqueta.substr(0, cifrado_y_etiqueta.size() - AES_GCM_ETIQUETA);
    std::string etiqueta(cifrado_y_etiqueta.substr(cifrado.size()));
    auto m = modo(nonce, etiqueta);
    std::string claro(cifrado.size(), '\0');
    ULONG n = 0;
    // STATUS_AUTH_TAG_MISMATCH, like every other failure, means: not ours.
    if (BCryptDecrypt(k.get(), u(cifrado), static_cast<ULONG>(cifrado.size()), &m, nullptr, 0, u(claro),
                      static_cast<ULONG>(claro.size()), &n, 0) < 0)
        return std::nullopt;
    claro.resize(n);
    return claro;
}

}  // namespace detalle
