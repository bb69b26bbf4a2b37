#include "motor/estado_motor.hpp"

EmisoresEscuchas crear_canales_motor(ContextoMotor& contexto) {
    EmisoresEscuchas escuchas;
    auto resultados = crear_canal<DictadoRecibido>();
    contexto.resultados = std::move(resultados.receptor);
    contexto.emisor_resultados = std::move(resultados.emisor);
    auto rescates = crear_canal<std::string>();
    contexto.rescates = std::move(rescates.receptor);
    contexto.emisor_rescates = std::move(rescates.emisor);
    auto propuestas = crear_canal<PropuestaCorreccion>();
    contexto.propuestas = std::move(propuestas.receptor);
    contexto.emisor_propuestas = std::move(propuestas.emisor);
    auto botones = crear_canal<EventoAtajo>();
    contexto.botones = std::move(botones.receptor);
    escuchas.botones = std::move(botones.emisor);
    auto respuestas_rescate = crear_canal<RespuestaRescate>();
    contexto.respuestas_rescate = std::move(respuestas_rescate.receptor);
    escuchas.respuestas_rescate = std::move(respuestas_rescate.emisor);
    auto respuestas_correccion = crear_canal<RespuestaCorreccion>();
    contexto.respuestas_correccion = std::move(respuestas_correccion.receptor);
    escuchas.respuestas_correccion = std::move(respuestas_correccion.emisor);
    return escuchas;
}
