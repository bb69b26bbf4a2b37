// Stand-ins for the Windows credential store, data protection, cryptography, signatures, HTTPS client
// and loopback listener, so that the program links until their real implementations land. Each
// fails with a Spanish message; none pretends to have worked. Delete this file when they arrive.
#include "plataforma/credenciales.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"
#include "plataforma/proteccion.hpp"

namespace {

std::string no_disponible(const std::string& que) { return que + " no está disponible todavía en la versión para Windows"; }

class CredencialesSinImplementar final : public Credenciales {
public:
    Resultado<std::optional<std::string>> leer(const std::string&) override {
        return fallo(no_disponible("el almacén de credenciales"));
    }
    Hecho guardar(const std::string&, const std::string&) override { return fallo(no_disponible("el almacén de credenciales")); }
    Hecho borrar(const std::string&) override { return fallo(no_disponible("el almacén de credenciales")); }
};

class ProteccionSinImplementar final : public Proteccion {
public:
    Resultado<std::string> proteger(const std::string&) override { return fallo(no_disponible("la protección de datos")); }
    std::optional<std::string> desproteger(const std::string&) override { return std::nullopt; }
};

// sha256 has no way to fail: an empty digest matches no real one.
class CriptoSinImplementar final : public Cripto {
public:
    Resultado<std::string> aleatorio(std::size_t) override { return fallo(no_disponible("el generador aleatorio")); }
    std::string sha256(const std::string&) override { return {}; }
};

// Nothing verifies: every update is refused.
class FirmasSinImplementar final : public Firmas {
public:
    bool verificar_ed25519(std::string_view, std::string_view, std::string_view) override { return false; }
    std::string blake2b_512(std::string_view) override { return {}; }
};

class FabricaHttpSinImplementar final : public FabricaHttp {
public:
    Resultado<std::unique_ptr<ClienteHttp>> cliente(std::chrono::milliseconds) override {
        return fallo(no_disponible("el cliente HTTPS"));
    }
};

class RedLocalSinImplementar final : public RedLocal {
public:
    Resultado<std::unique_ptr<EscuchaLocal>> escuchar(std::uint16_t) override {
        return fallo(no_disponible("la escucha local"));
    }
};

}  // namespace

std::unique_ptr<Credenciales> crear_credenciales() { return std::make_unique<CredencialesSinImplementar>(); }
std::unique_ptr<Proteccion> crear_proteccion(Credenciales&) { return std::make_unique<ProteccionSinImplementar>(); }
std::unique_ptr<Cripto> crear_cripto() { return std::make_unique<CriptoSinImplementar>(); }
std::unique_ptr<Firmas> crear_firmas() { return std::make_unique<FirmasSinImplementar>(); }
std::unique_ptr<FabricaHttp> crear_fabrica_http() { return std::make_unique<FabricaHttpSinImplementar>(); }
std::unique_ptr<RedLocal> crear_red_local() { return std::make_unique<RedLocalSinImplementar>(); }
