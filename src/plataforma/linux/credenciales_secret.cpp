#include "plataforma/credenciales.hpp"

#include "plataforma/fabrica.hpp"

#include <libsecret/secret.h>

namespace {

const SecretSchema* esquema() {
    // clang-format off
    static const SecretSchema s = {
        "app.telmora.escritorio.Credencial", SECRET_SCHEMA_NONE,
        {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // clang-format on
    return &s;
}

std::string destino(const std::string& clave) { return "Sibra/" + clave; }

Fallo sin_servicio(GError* err) {
    std::string texto = "no se pudo usar el almacén de contraseñas del sistema (servicio de secretos): ";
    texto += err && err->message ? err->message : "error desconocido";
    if (err) g_error_free(err);
    return fallo(std::move(texto));
}

class CredencialesSecret final : public Credenciales {
public:
    Resultado<std::optional<std::string>> leer(const std::string& clave) override {
        GError* err = nullptr;
        const std::string t = destino(clave);
        gchar* valor = secret_password_lookup_sync(esquema(), nullptr, &err, "target", t.c_str(), nullptr);
        if (err) return sin_servicio(err);
        if (!valor) return std::optional<std::string>{};
        std::string v = valor;
        secret_password_free(valor);
        return std::optional<std::string>{std::move(v)};
    }

    Hecho guardar(const std::string& clave, const std::string& valor) override {
        GError* err = nullptr;
        const std::string t = destino(clave);
        const gboolean ok = secret_password_store_sync(esquema(), SECRET_COLLECTION_DEFAULT, t.c_str(), valor.c_str(),
                                                       nullptr, &err, "target", t.c_str(), nullptr);
        if (err || !ok) return sin_servicio(err);
        return {};
    }

    Hecho borrar(const std::string& clave) override {
        GError* err = nullptr;
        const std::string t = destino(clave);
        const gboolean borrada = secret_password_clear_sync(esquema(), nullptr, &err, "target", t.c_str(), nullptr);
        if (err) return sin_servicio(err);
        if (!borrada) return fallo("no hay ninguna credencial guardada con ese nombre");
        return {};
    }
};

}  // namespace

std::unique_ptr<Credenciales> crear_credenciales() { return std::make_unique<CredencialesSecret>(); }
