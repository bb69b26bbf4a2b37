#include "comun/texto.hpp"
#include "comun/unicode.hpp"
#include "motor/motor.hpp"

#include <fmt/format.h>

namespace {

std::string forma_error(const ErrorDictado& e) {
    switch (e.tipo) {
        case ErrorDictado::SinToken: return "SinToken";
        case ErrorDictado::SinInternet: return "SinInternet";
        case ErrorDictado::Tardo: return "Tardo";
        case ErrorDictado::Caducado: return "Caducado";
        case ErrorDictado::AudioEnorme: return "AudioEnorme";
        case ErrorDictado::TranscripcionFallo: return "TranscripcionFallo";
        case ErrorDictado::Otro: return "Otro(" + forma_depuracion(e.mensaje) + ")";
    }
    return "Otro";
}

}  // namespace

void Motor::atender_resultado(DictadoRecibido recibido) {
    if (const auto* respuesta = std::get_if<RespuestaDictado>(&recibido.resultado)) {
        if (!entregar_texto(respuesta->texto, recibido.contexto, recibido.tope)) {
            estado_.retenido = std::move(recibido);
            return;
        }
    } else {
        vaciar_pendientes();
        if (estado_.en_curso > 0) --estado_.en_curso;
        fallo_dictado(std::get<ErrorDictado>(recibido.resultado));
    }
    estado_.tope_alcanzado = false;
}

bool Motor::entregar_texto(const std::string& texto, const ContextoPrograma& programa, bool tope) {
    // The key thread may not have reported a press the system already has.
    if (puertos_.insercion->combinacion_abajo()) return false;
    // Our own window has the focus (the main window a sign-in error brought up): the paste would land
    // in our own fields and read as done, so the text is offered as when there is no field.
    const bool propia = puertos_.programa->ventana_propia();
    const EstadoCaja caja = propia ? EstadoCaja::NoHayCaja : puertos_.insercion->detectar_caja();
    // The look-up takes a while; a press that came meanwhile would hold Ctrl+Alt under the paste's keys.
    tomar_teclas_esperando();
    if (acabado_ || estado_.combo_sostenido || puertos_.insercion->combinacion_abajo()) return false;
    vaciar_pendientes();
    if (estado_.en_curso > 0) --estado_.en_curso;
    estado_.ultimo_texto = texto;
    bool pegado = false;
    if (caja == EstadoCaja::NoHayCaja) {
        (void)puertos_.insercion->copiar_al_portapapeles(texto);
    } else {
        Resultado<bool> r = puertos_.insercion->pegar_texto(texto);
        pegado = r && !r.valor();
    }
    if (pegado) {
        if (!puertos_.hilos->lanzar_verificacion(ctx_.emisor_rescates, texto)) {
            sin_hilo();
            return true;
        }
        reproducir_sonido(Sonido::Hecho);
        if (puertos_.datos->proponer_palabras() && !puertos_.hilos->lanzar_vigilante(texto, ctx_.emisor_propuestas)) {
            sin_hilo();
            return true;
        }
    } else {
        registrar(fmt::format("[atajo] sin donde pegar ({}{}); al portapapeles", nombre_estado_caja(caja),
                              propia ? ", ventana propia" : ""));
        reproducir_sonido(Sonido::Portapapeles);
        mostrar_rescate(texto);
    }
    if (PuertoHistorial* historial = historial_reabierto()) {
        Hecho h = historial->guardar_dictado(texto, std::int64_t(contar_palabras(texto)), programa);
        if (!h) avisar("[atajo] no se pudo guardar en el historial: " + h.error());
    }
    const std::uint64_t antes = ahora_ms();
    ctx_.app->refrescar_bandeja();
    registrar(fmt::format("[bandeja] refresco en {} ms", ahora_ms() - antes));
    // While a new recording runs the window keeps showing it.
    if (!grabando()) {
        if (tope) {
            emitir_estado(EstadoIsla::Tope, std::nullopt);
            programar_estado(EstadoIsla::Reposo, 4200);
        } else {
            emitir_estado(EstadoIsla::Listo, std::nullopt);
            programar_estado(EstadoIsla::Reposo, 1400);
        }
    }
    estado_.principal_mostrada = false;
    return true;
}

// An open that failed at start (the file locked by another program for longer than the busy time-out, or
// damaged) is tried again at each dictation instead of going without history for the rest of the run. The
// try comes after the text is delivered, so a lock still held delays the storing, never the paste.
PuertoHistorial* Motor::historial_reabierto() {
    if (!estado_.base_historial) {
        estado_.base_historial = puertos_.datos->abrir_historial();
        // Without it the row or the word is lost, which must not go unseen.
        if (estado_.base_historial) registrar("[atajo] historial local abierto");
        else avisar("[atajo] sin historial local: no se pudo abrir la base");
    }
    return estado_.base_historial.get();
}

void Motor::fallo_dictado(const ErrorDictado& error) {
    registrar("[atajo] el dictado fallo: " + forma_error(error));
    if (!grabando()) {
        emitir_estado(EstadoIsla::Reposo, std::nullopt);
        ocultar_isla();
    }
    reproducir_sonido(Sonido::Error);
    if (error.tipo == ErrorDictado::SinToken || error.tipo == ErrorDictado::Caducado) {
        if (!estado_.principal_mostrada) ctx_.app->mostrar_principal();
        estado_.principal_mostrada = true;
    }
    estado_.tope_alcanzado = false;
}

void Motor::atender_rescate(std::string texto) {
    estado_.ultimo_texto = texto;
    (void)puertos_.insercion->copiar_al_portapapeles(texto);
    reproducir_sonido(Sonido::Portapapeles);
    mostrar_rescate(texto);
}

void Motor::atender_respuesta_rescate(RespuestaRescate respuesta) {
    if (respuesta == RespuestaRescate::Copiar) {
        // The text the window shows, which a newer dictation may no longer be.
        (void)puertos_.insercion->copiar_al_portapapeles(estado_.texto_rescate);
        return;
    }
    (void)ctx_.ventana_rescate->ocultar();
}

void Motor::atender_propuesta(const PropuestaCorreccion& propuesta) {
    registrar(fmt::format("[correccion] propuesta ({} -> {} chars)", contar_escalares(propuesta.dictada),
                          contar_escalares(propuesta.corregida)));
    ctx_.app->mostrar_correccion(*ctx_.ventana_correccion, propuesta.corregida);
}

void Motor::atender_respuesta_correccion(const RespuestaCorreccion& respuesta) {
    (void)ctx_.ventana_correccion->ocultar();
    if (respuesta.accion != AccionCorreccion::Guardar) {
        reproducir_sonido(Sonido::Error);
        return;
    }
    if (respuesta.palabra.empty()) return;
    PuertoHistorial* historial = historial_reabierto();
    if (!historial) return;
    Resultado<bool> r = historial->anadir_palabra(respuesta.palabra);
    if (!r || !r.valor()) return;
    reproducir_sonido(Sonido::Hecho);
    mostrar_isla();
    emitir_estado(EstadoIsla::Guardando, std::nullopt);
    programar_estado(EstadoIsla::Reposo, 2600);
}
