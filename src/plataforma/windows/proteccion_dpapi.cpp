#include "plataforma/proteccion.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <dpapi.h>

namespace {

DATA_BLOB blob_de(const std::string& s) {
    return DATA_BLOB{static_cast<DWORD>(s.size()), reinterpret_cast<BYTE*>(const_cast<char*>(s.data()))};
}

// Copies the blob the call allocated and releases it.
std::string tomar(DATA_BLOB& b) {
    std::string s(reinterpret_cast<const char*>(b.pbData), b.cbData);
    LocalFree(b.pbData);
    return s;
}

// The data-protection call of the current Windows user: no description, no extra entropy, never a prompt.
class ProteccionDpapi final : public Proteccion {
public:
    Resultado<std::string> proteger(const std::string& claro) override {
        DATA_BLOB entrada = blob_de(claro), salida{};
        if (!CryptProtectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &salida))
            return fallo("no se pudo proteger el dato: " + detalle::texto_error_windows(GetLastError()));
        return tomar(salida);
    }

    std::optional<std::string> desproteger(const std::string& protegido) override {
        DATA_BLOB entrada = blob_de(protegido), salida{};
        if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &salida))
            return std::nullopt;
        return tomar(salida);
    }
};

}  // namespace

// The key lives with the user's Windows account, so the credential store is not needed here.
std::unique_ptr<Proteccion> crear_proteccion(Credenciales&) { return std::make_unique<ProteccionDpapi>(); }
