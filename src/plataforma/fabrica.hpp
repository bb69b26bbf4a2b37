#pragma once

#include "comun/resultado.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The one place that makes the system's platform objects. Each system's folder (plataforma/linux,
// plataforma/windows) implements every function here; the build compiles exactly one of them. The
// program takes its whole set from crear_plataforma(); tests and tools that need one real piece
// make only that one with its own function below.

class AnfitrionWeb;
class Autoarranque;
class CampoEnfocado;
class Credenciales;
class Cripto;
class Dialogos;
class EntradaSintetica;
class FabricaHttp;
class Firmas;
class FuenteTeclado;
class IconoBandeja;
class IconosPrograma;
class Microfono;
class Navegador;
class Portapapeles;
class PrimerPlano;
class Proteccion;
class RedLocal;
class ReproductorSonido;
class VersionWebview;
struct EntradaMenu;
struct OpcionesBandeja;

// Call first in main, before any thread or display connection exists: several threads of the program
// use the display at once.
void preparar_plataforma();

// The system's implementations of the platform interfaces, built once for the whole run.
struct Plataforma {
    // The dictation engine's.
    std::unique_ptr<FuenteTeclado> teclado;
    std::unique_ptr<Microfono> microfono;
    std::unique_ptr<PrimerPlano> primer_plano;
    std::unique_ptr<Portapapeles> portapapeles;
    std::unique_ptr<EntradaSintetica> entrada;
    std::unique_ptr<CampoEnfocado> campo_enfocado;
    // A second foreground reader for the insertion (field reads on the verification and watcher
    // threads): each reader has its own display connection and one user.
    std::unique_ptr<PrimerPlano> primer_plano_insercion;
    std::unique_ptr<ReproductorSonido> sonido;
    std::unique_ptr<VersionWebview> version_webview;

    // The account's and the shell's.
    std::unique_ptr<Credenciales> credenciales;
    std::unique_ptr<Proteccion> proteccion;  // keeps its key in `credenciales`
    std::unique_ptr<Cripto> cripto;
    std::unique_ptr<RedLocal> red_local;
    std::unique_ptr<IconosPrograma> iconos;
    std::unique_ptr<Navegador> navegador;
    std::shared_ptr<FabricaHttp> http;
    std::shared_ptr<Firmas> firmas;
    std::shared_ptr<Autoarranque> autoarranque;  // for the running executable
    std::shared_ptr<Dialogos> dialogos;

    Plataforma();
    ~Plataforma();
    Plataforma(Plataforma&&) noexcept;
    Plataforma& operator=(Plataforma&&) noexcept;
};

// Fails when a facility the program cannot do without cannot be started (its text says which).
Resultado<std::unique_ptr<Plataforma>> crear_plataforma();

// Starts the toolkit (once per process) and gives the web host; the calling thread becomes the UI
// thread. Fails when there is no display.
Resultado<std::unique_ptr<AnfitrionWeb>> crear_anfitrion_web();

// UI thread, with the toolkit started. `al_elegir` gets the id of each chosen item, on the UI thread.
// The icon stays registered until the object is dropped.
Resultado<std::unique_ptr<IconoBandeja>> crear_icono_bandeja(const OpcionesBandeja& opciones,
                                                             const std::vector<EntradaMenu>& menu,
                                                             std::function<void(const std::string&)> al_elegir);

// One piece at a time.
// Start with the system for `ejecutable` (an XDG autostart entry; the `Run` value on Windows).
std::unique_ptr<Autoarranque> crear_autoarranque(std::filesystem::path ejecutable);
// The system's credential store. Without one, every call fails with a Spanish message; there is no
// fallback to a file.
std::unique_ptr<Credenciales> crear_credenciales();
std::unique_ptr<Cripto> crear_cripto();
// The toolkit must already be running its event loop on the UI thread for a dialog to show.
std::unique_ptr<Dialogos> crear_dialogos();
std::unique_ptr<RedLocal> crear_red_local();
std::unique_ptr<Firmas> crear_firmas();
std::unique_ptr<FabricaHttp> crear_fabrica_http();
std::unique_ptr<IconosPrograma> crear_iconos_programa();
std::unique_ptr<Navegador> crear_navegador();
// The access token's protection at rest; a key it needs lives in `credenciales`.
std::unique_ptr<Proteccion> crear_proteccion(Credenciales& credenciales);
