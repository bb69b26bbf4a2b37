#include "motor/escuchas.hpp"

#include "comun/json.hpp"
#include "marco/aplicacion.hpp"

EventoAtajo leer_boton(const std::string& payload) {
    EventoAtajo e;
    e.tipo = payload.find("\"ok\"") != std::string::npos ? EventoAtajo::Ok : EventoAtajo::Cancelar;
    return e;
}

RespuestaRescate leer_respuesta_rescate(const std::string& payload) {
    return payload.find("copiar") != std::string::npos ? RespuestaRescate::Copiar : RespuestaRescate::Cerrar;
}

RespuestaCorreccion leer_respuesta_correccion(const std::string& payload) {
    RespuestaCorreccion r;
    auto valor = leer_json(payload);
    if (!valor || !valor->is_object()) return r;
    auto palabra = valor->find("palabra");
    if (palabra != valor->end() && palabra->is_string()) r.palabra = palabra->get<std::string>();
    auto accion = valor->find("accion");
    if (accion != valor->end() && accion->is_string() && accion->get<std::string>() == "guardar")
        r.accion = AccionCorreccion::Guardar;
    return r;
}

void escuchar_botones(marco::Aplicacion& app, Emisor<EventoAtajo> botones) {
    app.escuchar(EVENTO_BOTON, [botones](const std::string& p) { botones.enviar(leer_boton(p)); });
}

void escuchar_respuestas_rescate(marco::Aplicacion& app, Emisor<RespuestaRescate> respuestas) {
    app.escuchar(EVENTO_RESCATE, [respuestas](const std::string& p) { respuestas.enviar(leer_respuesta_rescate(p)); });
}

void escuchar_respuestas_correccion(marco::Aplicacion& app, Emisor<RespuestaCorreccion> respuestas) {
    app.escuchar(EVENTO_CORRECCION,
                 [respuestas](const std::string& p) { respuestas.enviar(leer_respuesta_correccion(p)); });
}
