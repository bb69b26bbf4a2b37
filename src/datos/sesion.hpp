#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class Credenciales;
class Cripto;
class FabricaHttp;
class Navegador;
class Proteccion;
class RedLocal;

// The session record: access token, refresh token, expiry of the access token in Unix seconds.
struct Tokens {
    std::string acceso;
    std::string refresco;
    std::int64_t caduca = 0;
};

// A refused refresh that ends the session: the token endpoint's definitive refusals. A time-out (408), a
// rate limit (429), a server fault (5xx) or no network keep the session for the next try.
bool refresco_rechazado(std::uint16_t estado);

// Whole seconds since 1970-01-01 UTC; 0 before that instant.
std::int64_t ahora_unix();

// a + b, held at the limits of the type instead of overflowing.
std::int64_t sumar_saturado(std::int64_t a, std::int64_t b);

// Reads a token reply: the tokens, or the service's message (an excerpt of it), or the JSON library's text.
Resultado<Tokens> leer_tokens(std::uint16_t estado, const std::string& cuerpo, std::int64_t ahora);
// The sign-up form: with status 200, a reply without both tokens gives no record instead of a message.
Resultado<std::optional<Tokens>> respuesta_tokens(std::uint16_t estado, const std::string& cuerpo, std::int64_t ahora);

// What the account functions need from the system.
struct EntornoCuenta {
    FabricaHttp& http;
    Credenciales& credenciales;
    Proteccion& proteccion;
    Cripto& cripto;
    Navegador& navegador;
    RedLocal& red;
    std::function<std::int64_t()> reloj = ahora_unix;
};

// The account session: the refresh token in the credential store, the access token cached (protected) in
// acceso.json. One object per process; every member may be called from any thread. One lock orders
// reading, refreshing, saving and clearing, so a refresh token is never spent twice and a sign-out that
// comes during a refresh stays a sign-out. No member writes to the log.
class Sesion {
public:
    explicit Sesion(EntornoCuenta entorno);

    EntornoCuenta& entorno() { return entorno_; }

    // Posts one token grant to the service (30 s in all).
    Resultado<Tokens> pedir_tokens(const std::string& ruta, const json& cuerpo, const std::string& clave);
    // Stores a new session (after any sign-in).
    Hecho guardar_sesion(Tokens tokens);
    // A valid access token, refreshed when the cached one expires within 60 seconds.
    Resultado<std::string> token_de_acceso(const std::string& clave);
    // Removes both stores; never fails.
    void cerrar_sesion();
    // The stored refresh token; absent also when the store cannot be read.
    std::optional<std::string> leer_credencial();
    // Called, on the refreshing thread and outside the lock, after the service refused a refresh for good
    // and the session was cleared, so the pages can show the sign-in gate. Set once, before any refresh.
    void al_perder_sesion(std::function<void()> aviso);

private:
    struct Pedido;
    Pedido pedir_(const std::string& ruta, const json& cuerpo, const std::string& clave);
    Hecho guardar_(const Tokens& tokens);
    void limpiar_();
    std::optional<std::string> token_guardado_();
    Resultado<std::string> refrescar_(std::unique_lock<std::mutex>& bloqueo, const std::string& clave);

    EntornoCuenta entorno_;
    std::mutex candado_;
    std::condition_variable ronda_terminada_;
    std::function<void()> al_perder_;
    bool refrescando_ = false;
    std::uint64_t ronda_ = 0;
    Resultado<std::string> resultado_ronda_ = fallo("");
    // Changes with every sign-in and sign-out, so a refresh that overlapped one is thrown away.
    std::uint64_t generacion_ = 0;
};
