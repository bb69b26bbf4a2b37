#pragma once

#include "comun/canal.hpp"
#include "motor/atajo.hpp"
#include "motor/tipos.hpp"

#include <string>

namespace marco {
class Aplicacion;
}

// Events between the back end and the pages, and the three listeners that turn the pop-up windows'
// replies into messages for the engine.

inline constexpr const char* EVENTO_ESTADO = "sibra://estado";
inline constexpr const char* EVENTO_CORRECCION_PALABRA = "sibra://correccion-palabra";
inline constexpr const char* EVENTO_RESCATE_TEXTO = "sibra://rescate-texto";
inline constexpr const char* EVENTO_BOTON = "sibra://boton";
inline constexpr const char* EVENTO_RESCATE = "sibra://rescate";
inline constexpr const char* EVENTO_CORRECCION = "sibra://correccion";

// How each listener reads its payload (JSON text as the framework writes it).
// `Ok` when the text holds "ok" between double quotation marks; `Cancelar` otherwise.
EventoAtajo leer_boton(const std::string& payload);
// Copiar when the text holds copiar anywhere; Cerrar otherwise.
RespuestaRescate leer_respuesta_rescate(const std::string& payload);
// The members `accion` (Guardar for "guardar", Descartar for anything else) and `palabra` (a string, or
// else empty).
RespuestaCorreccion leer_respuesta_correccion(const std::string& payload);

// Registers the listeners application-wide; each keeps its sender for the whole run and ignores a
// failed send. Any thread.
void escuchar_botones(marco::Aplicacion& app, Emisor<EventoAtajo> botones);
void escuchar_respuestas_rescate(marco::Aplicacion& app, Emisor<RespuestaRescate> respuestas);
void escuchar_respuestas_correccion(marco::Aplicacion& app, Emisor<RespuestaCorreccion> respuestas);
