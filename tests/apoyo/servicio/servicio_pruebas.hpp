#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A small stand-in for the hosted back end, on 127.0.0.1 and a port the system picks. It speaks the
// authentication routes (sign-up, the token grants, authorize) and the account function; further routes
// come as modules (see modulos.hpp). Tests script failures, delays and statuses per route and watch what
// arrived. Every member may be called from any thread.

class ServicioPruebas;

// A module registers its routes on the server, each handler wrapped with ServicioPruebas::atendido so
// that scripts, delays and the record of requests apply to it; it keeps its own state or uses the
// shared helpers.
using ModuloServicio = std::function<void(httplib::Server&, ServicioPruebas&)>;

// A scripted answer for one route. `ruta` keys are the path, plus "?grant_type=X" for the token route.
struct GuionRespuesta {
    int estado = 200;
    std::string cuerpo;
    std::string tipo = "application/json";
    std::chrono::milliseconds retraso{0};
};

struct PeticionRecibida {
    std::string metodo;
    std::string ruta;  // with "?grant_type=X" for the token route
    std::string cuerpo;
    std::multimap<std::string, std::string> cabeceras;
    std::multimap<std::string, std::string> parametros;  // query, decoded
    std::multimap<std::string, std::string> partes;      // multipart parts: name -> content
};

struct UsuarioPruebas {
    std::string correo;
    std::string contrasena;
    std::string nombre;
    bool confirmado = true;
};

class ServicioPruebas {
public:
    // What authorize sends the browser back with.
    enum class Autorizar { Codigo, TokensEnFragmento, TokensEnConsulta, Error };

    // The modules of modulos.hpp are always registered; `extra` adds more.
    explicit ServicioPruebas(std::vector<ModuloServicio> extra = {});
    ~ServicioPruebas();
    ServicioPruebas(const ServicioPruebas&) = delete;
    ServicioPruebas& operator=(const ServicioPruebas&) = delete;

    // Binds 127.0.0.1 on a free port and serves on a thread of its own. False when it cannot bind.
    bool arrancar();
    void parar();
    std::uint16_t puerto() const { return puerto_; }
    std::string url() const;  // "http://127.0.0.1:PORT"

    // The anonymous key every authentication request must carry in "apikey".
    std::string clave_anonima() const;
    void fijar_clave_anonima(std::string clave);

    // Accounts and the rules of the authentication routes.
    void anadir_usuario(UsuarioPruebas u);
    std::optional<UsuarioPruebas> usuario(const std::string& correo) const;
    void fijar_confirmacion_pendiente(bool pendiente);  // sign-up answers without tokens
    void fijar_vida_tokens(std::int64_t segundos);      // expires_in of what it issues
    void fijar_autorizar(Autorizar modo, std::string correo_google = "google@prueba.test");

    // The next `veces` requests to `ruta` get `g` instead of the normal answer (veces < 0: every one).
    void guionizar(const std::string& ruta, GuionRespuesta g, int veces = 1);
    // The normal answer of `ruta`, after a delay (0 removes it).
    void retrasar(const std::string& ruta, std::chrono::milliseconds retraso);

    std::vector<PeticionRecibida> recibidas() const;
    int cuenta_de(const std::string& ruta) const;
    // Waits until `ruta` has seen at least `n` requests (they are counted on arrival, before any delay).
    bool esperar_peticiones(const std::string& ruta, int n, std::chrono::milliseconds limite);

    // Tokens it issued, in order (for tests that look for them where they must not be).
    std::vector<std::string> tokens_emitidos() const;

    // Shared helpers for modules.
    // The account of a live access token, or nothing (unknown or expired).
    std::optional<std::string> correo_de_token(const std::string& acceso) const;
    // The key under which scripts, delays and counts file a request.
    static std::string clave_de(const httplib::Request& req);
    // `h` behind the record of the request, its delay and its script.
    httplib::Server::Handler atendido(httplib::Server::Handler h);
    static void responder_json(httplib::Response& res, int estado, const nlohmann::json& cuerpo);

    // Issues a new pair for `correo` (the way the token routes do) and returns the reply object.
    nlohmann::json emitir_tokens(const std::string& correo);

private:
    friend void modulo_autenticacion(httplib::Server&, ServicioPruebas&);

    struct Refresco {
        std::string correo;
        bool gastado = false;
    };
    struct Acceso {
        std::string correo;
        std::int64_t caduca = 0;
    };
    struct CodigoPkce {
        std::string desafio;
        std::string correo;
    };

    std::string aleatorio_(const char* prefijo);
    // Records the request, waits its delay, and answers it when a script says so.
    bool antes_de_la_ruta_(const httplib::Request& req, httplib::Response& res);

    httplib::Server servidor_;
    std::thread hilo_;
    std::uint16_t puerto_ = 0;

    mutable std::mutex candado_;
    std::condition_variable llegada_;
    std::string clave_;
    std::map<std::string, UsuarioPruebas> usuarios_;
    bool pendiente_ = false;
    std::int64_t vida_ = 3600;
    Autorizar autorizar_ = Autorizar::Codigo;
    std::string correo_google_ = "google@prueba.test";
    std::map<std::string, Refresco> refrescos_;
    std::map<std::string, Acceso> accesos_;
    std::map<std::string, CodigoPkce> codigos_;
    std::map<std::string, std::pair<GuionRespuesta, int>> guiones_;
    std::map<std::string, std::chrono::milliseconds> retrasos_;
    std::vector<PeticionRecibida> recibidas_;
    std::vector<std::string> emitidos_;
    std::uint64_t contador_ = 0;
};
