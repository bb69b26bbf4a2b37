#pragma once

#include "comun/resultado.hpp"
#include "plataforma/proceso.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Dialogos;
class FabricaHttp;
class Firmas;

// Signed self-update: the manifest on the maker's site names, per platform, the package (the program's
// executable itself) and its minisign signature. Nothing is written unless the signature verifies with
// the configured key, and the bytes verified are the bytes installed.

struct OpcionesActualizador {
    std::string url_manifiesto;
    std::string clave_publica;                       // Base64 of a minisign public-key file
    std::string version_actual;                      // semantic version of the running program
    std::string plataforma = plataforma_paquetes();  // the manifest entry this build installs
    std::filesystem::path ejecutable;                // the file an installed update replaces
    std::size_t maximo_manifiesto = 1024 * 1024;
    std::size_t maximo_paquete = 16 * 1024 * 1024;
};

// An update as the check found it.
struct Actualizacion {
    std::string version;
    std::string url;
    std::string firma;
};

class Actualizador {
public:
    Actualizador(OpcionesActualizador opciones, FabricaHttp& http, Firmas& firmas);

    // Asks the manifest. Nothing: no strictly newer version (or the server answered 204). An error: the
    // server could not be reached, answered with a failure, or sent a manifest that cannot be used.
    // Blocks; any thread.
    Resultado<std::optional<Actualizacion>> comprobar();
    // Downloads the package, verifies it and puts it in place of the executable. Blocks; any thread.
    Hecho descargar_e_instalar(const Actualizacion& actualizacion);

private:
    OpcionesActualizador opciones_;
    FabricaHttp& http_;
    Firmas& firmas_;
};

// Reads the manifest's text: nothing when it offers no strictly newer version than `version_actual`; the
// update for `plataforma` (or the manifest's own top-level package); or why the manifest cannot be used.
Resultado<std::optional<Actualizacion>> leer_manifiesto(const std::string& cuerpo, const std::string& version_actual,
                                                        const std::string& plataforma);

// -1, 0 or 1 as a is older than, the same as or newer than b in semantic-version precedence (build
// metadata ignored); nothing when either is not a semantic version.
std::optional<int> comparar_versiones(const std::string& a, const std::string& b);
// https addresses, and plain http to this machine's loopback address only.
bool direccion_segura(const std::string& url);

// What the check, the prompt and the install need from the rest of the program.
struct ServiciosActualizacion {
    // The updater; an error when it cannot be built (then the check ends without a word).
    std::function<Resultado<std::shared_ptr<Actualizador>>()> actualizador;
    std::shared_ptr<Dialogos> dialogos;
    std::function<void(const std::string&)> registrar;
    // Runs a task on a worker thread of its own, not waited for.
    std::function<void(std::function<void()>)> lanzar;
    // Ends this process and starts the program again.
    std::function<void()> reiniciar;
};

// The check task, started once per run: on a newer version it shows the prompt and returns.
void comprobar_actualizacion(std::shared_ptr<const ServiciosActualizacion> servicios);
// The prompt's reply: accepted starts the install task; otherwise only a log line.
void responder_aviso_actualizacion(std::shared_ptr<const ServiciosActualizacion> servicios, Actualizacion actualizacion,
                                   bool aceptada);
// The install task: downloads, verifies, installs, then restarts.
void instalar_actualizacion(std::shared_ptr<const ServiciosActualizacion> servicios,
                            const Actualizacion& actualizacion);
std::string texto_instalada();
