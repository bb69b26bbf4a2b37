#pragma once

#include "comun/resultado.hpp"
#include "marco/configuracion.hpp"
#include "motor/estado_motor.hpp"
#include "motor/puertos.hpp"

#include <memory>

class Autoarranque;
class FabricaHttp;
class Navegador;
struct Plataforma;
namespace marco {
class Aplicacion;
}

// What start-up hands to the pages' commands and to the engine: the real pieces, built once.

// The embedded application configuration with the site and the update settings of the back-end values in
// force, so the program, its pages and the updater all use one site. Any thread.
marco::ConfiguracionApp configuracion_programa();

// The one session of the process over the platform's account pieces, shared by the pages' commands
// and the dictation requests (so a refresh token is never spent twice). `plataforma` outlives it.
struct ServiciosCuenta;
std::shared_ptr<ServiciosCuenta> crear_servicios_cuenta(Plataforma& plataforma);

// Registers the pages' command dispatcher as the application's command handler. UI thread.
void registrar_comandos_paginas(marco::Aplicacion& app, std::shared_ptr<ServiciosCuenta> cuenta, Navegador* navegador,
                                std::shared_ptr<Autoarranque> autoarranque);

// The engine's real pieces over the platform. `plataforma` and `cuenta` outlive the engine.
PuertosMotor puertos_motor(Plataforma& plataforma, FabricaHttp& http, std::shared_ptr<ServiciosCuenta> cuenta);

// Starts the engine thread, detached. "failed to spawn thread" when it cannot be created.
Hecho lanzar_motor(ContextoMotor contexto, PuertosMotor puertos);
