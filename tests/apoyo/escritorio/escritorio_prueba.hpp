#pragma once

#include "marco/aplicacion.hpp"
#include "marco/configuracion.hpp"
#include "plataforma/escritorio.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Real WebKitGTK windows for tests (inside scripts/sesion-pruebas).
namespace pruebas {

const marco::TablaRecursos& recursos_prueba();

// The program's permissions; windows whose label starts with "prueba" get only the default set.
marco::ConfiguracionApp configuracion_prueba();

// The process-wide host (the toolkit starts once per process), or null without a display.
AnfitrionWeb* anfitrion_real();

// A window definition for the test page with these query parameters ("escenario=comandos&yo=a").
marco::DefinicionVentana ventana_prueba(const std::string& etiqueta, const std::string& consulta);

// What the test pages report through the commands "informe" and "listo" (thread-safe).
class Informes {
public:
    // Wraps `resto` (may be null): "informe" and "listo" are answered here, anything else by it.
    marco::ManejadorComandos manejador(marco::ManejadorComandos resto = nullptr);
    std::vector<nlohmann::json> todos() const;
    int listos() const;
    // Runs the UI loop until `condicion` holds over the reports, or `ms` passed.
    bool esperar(AnfitrionWeb& anfitrion, const std::function<bool(const std::vector<nlohmann::json>&)>& condicion,
                 int ms = 15000);
    bool esperar_listos(AnfitrionWeb& anfitrion, int n, int ms = 15000);

private:
    mutable std::mutex candado_;
    std::vector<nlohmann::json> informes_;
    int listos_ = 0;
};

}  // namespace pruebas

// Skips the test when there is no display.
#define REQUIERE_ESCRITORIO(anfitrion)                     \
    AnfitrionWeb* anfitrion = ::pruebas::anfitrion_real(); \
    if (!anfitrion) GTEST_SKIP() << "sin pantalla: ejecutar en scripts/sesion-pruebas"
