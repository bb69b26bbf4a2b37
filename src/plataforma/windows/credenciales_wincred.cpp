#include "plataforma/credenciales.hpp"

#include "comun/texto.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <wincred.h>

namespace {

std::wstring destino(const std::string& clave) { return detalle::a_ancho("Sibra/" + clave); }

Fallo fallo_windows(const char* que, DWORD codigo) {
    return fallo(std::string("no se pudo ") + que +
                 " en el Administrador de credenciales de Windows: " + detalle::texto_error_windows(codigo));
}

struct LiberarCredencial {
    void operator()(CREDENTIALW* c) const { CredFree(c); }
};

// Generic entries of the current user's Credential Manager, one per key.
class CredencialesWincred final : public Credenciales {
public:
    Resultado<std::optional<std::string>> leer(const std::string& clave) override {
        const std::wstring t = destino(clave);
        CREDENTIALW* crudo = nullptr;
        if (!CredReadW(t.c_str(), CRED_TYPE_GENERIC, 0, &crudo)) {
            const DWORD e = GetLastError();
            if (e == ERROR_NOT_FOUND) return std::optional<std::string>{};
            return fallo_windows("leer la credencial", e);
        }
        std::unique_ptr<CREDENTIALW, LiberarCredencial> c(crudo);
        std::string valor(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize);
        // Only text this program wrote counts; anything else under the name is no entry of ours.
        if (!es_utf8_valido(valor)) return std::optional<std::string>{};
        return std::optional<std::string>{std::move(valor)};
    }

    Hecho guardar(const std::string& clave, const std::string& valor) override {
        std::wstring t = destino(clave);
        std::wstring usuario = L"sibra";
        CREDENTIALW c{};
        c.Type = CRED_TYPE_GENERIC;
        c.TargetName = t.data();
        c.CredentialBlobSize = static_cast<DWORD>(valor.size());
        c.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(valor.data()));
        c.Persist = CRED_PERSIST_LOCAL_MACHINE;
        c.UserName = usuario.data();
        if (!CredWriteW(&c, 0)) return fallo_windows("guardar la credencial", GetLastError());
        return {};
    }

    Hecho borrar(const std::string& clave) override {
        const std::wstring t = destino(clave);
        if (!CredDeleteW(t.c_str(), CRED_TYPE_GENERIC, 0)) return fallo_windows("borrar la credencial", GetLastError());
        return {};
    }
};

}  // namespace

std::unique_ptr<Credenciales> crear_credenciales() { return std::make_unique<CredencialesWincred>(); }
