#include "plataforma/cripto.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <bcrypt.h>

namespace {

class CriptoBcrypt final : public Cripto {
public:
    Resultado<std::string> aleatorio(std::size_t bytes) override {
        std::string b(bytes, '\0');
        if (bytes == 0) return b;
        const NTSTATUS st = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(b.data()), static_cast<ULONG>(bytes),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (st < 0)
            return fallo("no se pudieron obtener bytes aleatorios: " +
                         detalle::texto_error_windows(static_cast<unsigned long>(st), L"ntdll.dll"));
        return b;
    }

    std::string sha256(const std::string& datos) override {
        // Opened once for the process: hashing with a shared provider is safe from any thread.
        static const BCRYPT_ALG_HANDLE proveedor = [] {
            BCRYPT_ALG_HANDLE h = nullptr;
            return BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ? BCRYPT_ALG_HANDLE{} : h;
        }();
        std::string d(32, '\0');
        if (!proveedor || BCryptHash(proveedor, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(datos.data())),
                                     static_cast<ULONG>(datos.size()), reinterpret_cast<PUCHAR>(d.data()), 32) < 0)
            return {};
        return d;
    }
};

}  // namespace

std::unique_ptr<Cripto> crear_cripto() { return std::make_unique<CriptoBcrypt>(); }
