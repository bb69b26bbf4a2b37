#pragma once

#include "comun/resultado.hpp"

#include <memory>

class CampoEnfocado;
class EntradaSintetica;
class FuenteTeclado;
class Microfono;
class Portapapeles;
class PrimerPlano;
class ReproductorSonido;
class VersionWebview;

// Call first in main, before any thread or display connection exists: several threads of the program
// use the display at once.
void preparar_plataforma();

// The system's implementations of the platform interfaces, built once for the whole run.
struct Plataforma {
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

    Plataforma();
    ~Plataforma();
    Plataforma(Plataforma&&) noexcept;
    Plataforma& operator=(Plataforma&&) noexcept;
};

// Fails when a facility the program cannot do without cannot be started (its text says which).
Resultado<std::unique_ptr<Plataforma>> crear_plataforma();
