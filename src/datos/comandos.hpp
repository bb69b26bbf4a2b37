#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"

#include <functional>
#include <string>

class IconosPrograma;
class Navegador;
class Sesion;

// The one command handler of the pages: fourteen named commands, their arguments read from the
// call's argument object, their bodies, and one reply each (JSON text, or a message text).

// The account's bodies, handed in by whoever holds the session. A missing one answers
// "la cuenta no está disponible".
struct CuerposCuenta {
    std::function<Resultado<json>()> cuenta;
    std::function<Resultado<json>(const std::string& correo, const std::string& contrasena)> entrar;
    std::function<Resultado<json>(const std::string& nombre, const std::string& correo, const std::string& contrasena)>
        crear_cuenta;
    std::function<Resultado<json>()> entrar_google;  // may wait minutes for the browser
    std::function<Resultado<json>()> cerrar_sesion;
};

// The account's five bodies over the session.
CuerposCuenta cuerpos_cuenta(Sesion& sesion);

struct EntornoComandos {
    CuerposCuenta cuenta;
    IconosPrograma* iconos = nullptr;
    Navegador* navegador = nullptr;
    std::string sitio_web;
    // Switches start with the system (true: on); used by ajustes_guardar.
    std::function<void(bool)> cambiar_arranque;
    // Runs a long task off the calling thread; false when it could not start. Empty: a new thread.
    std::function<bool(std::function<void()>)> lanzar;
};

// The reply: the success value as JSON text, or the failure's message text. Called exactly once.
using ResponderComando = std::function<void(Resultado<std::string>)>;

// Handles one call: false (nothing sent) for a name that is not one of the fourteen, compared byte
// for byte; true otherwise, the reply sent or to be sent exactly once. A missing argument or one of
// the wrong type is answered with an error that names the argument and the command, and the body
// does not run. Any thread; every command but entrar_google answers within the call.
bool despachar_comando(const EntornoComandos& entorno, const std::string& comando, const json& argumentos,
                       ResponderComando responder);

// The argument error text.
std::string error_argumento(const std::string& comando, const std::string& clave, const std::string& problema);
