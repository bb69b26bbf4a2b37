#include "aplicacion/comandos_paginas.hpp"

marco::ManejadorComandos manejador_comandos(EntornoComandos entorno) {
    return [entorno = std::move(entorno)](const marco::LlamadaComando& llamada,
                                          std::shared_ptr<marco::RespuestaComando> respuesta) {
        return despachar_comando(entorno, llamada.comando, llamada.argumentos, [respuesta](Resultado<std::string> r) {
            if (r) respuesta->exito(std::move(r.valor()));
            else respuesta->error(r.error());
        });
    };
}
