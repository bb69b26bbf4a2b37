#include "motor/motor.hpp"

#include "comun/informe.hpp"
#include "comun/texto.hpp"
#include "comun/unicode.hpp"
#include "motor/escuchas.hpp"
#include "plataforma/sonido.hpp"
#include "plataforma/version_webview.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

std::string forma_version(const std::optional<std::string>& version) {
    return version ? "Some(" + forma_depuracion(*version) + ")" : "None";
}

// The WAV header alone: nothing was captured.
constexpr std::size_t CABECERA_WAV = 44;

}  // namespace

Motor::Motor(ContextoMotor contexto, PuertosMotor puertos, std::optional<std::chrono::milliseconds> espera_maxima)
    : ctx_(std::move(contexto)), puertos_(std::move(puertos)), espera_maxima_(espera_maxima) {
    // A reply or a result ends the turn's wait for a key event, so that it does not sit out the rest of
    // the wait: the turn then goes on as after a wait that timed out.
    const auto despertar = ctx_.eventos.despertador();
    ctx_.resultados.al_recibir(despertar);
    ctx_.rescates.al_recibir(despertar);
    ctx_.respuestas_rescate.al_recibir(despertar);
    ctx_.propuestas.al_recibir(despertar);
    ctx_.respuestas_correccion.al_recibir(despertar);
    ctx_.botones.al_recibir(despertar);
}

void Motor::registrar(const std::string& linea) {
    if (puertos_.registrar) puertos_.registrar(linea);
}

void Motor::avisar(const std::string& linea) {
    if (puertos_.avisar) puertos_.avisar(linea);
    else registrar(linea);
}

std::uint64_t Motor::ahora_ms() { return puertos_.reloj->ahora_ms(); }

void Motor::sin_hilo() {
    std::fputs("failed to spawn thread\n", stderr);
    acabado_ = true;
}

void Motor::arrancar() {
    estado_.grabadora = std::move(puertos_.grabadora);
    estado_.base_historial = puertos_.datos->abrir_historial();
    if (!estado_.base_historial) registrar("[atajo] sin historial local: no se pudo abrir la base");
    estado_.pendientes.vaciar();
    if (ctx_.saludar) {
        puertos_.reloj->dormir_ms(700);
        mostrar_isla();
        emitir_estado(EstadoIsla::Saludando, std::nullopt);
        programar_estado(EstadoIsla::Reposo, 3800);
    }
    estado_.tono = "MEDIO";
    estado_.contexto_programa = {};
    estado_.ultimo_texto.clear();
    estado_.version_inicial = puertos_.webview->version_webview();
    registrar("[motor] WebView2 al arrancar: " + forma_version(estado_.version_inicial));
    estado_.proxima_revision = ahora_ms() + INTERVALO_WEBVIEW_MS;
    estado_.ultima_actividad = ahora_ms();
    estado_.estado_atajo = {};
    estado_.principal_mostrada = false;
    estado_.en_curso = 0;
    estado_.tope_alcanzado = false;
    estado_.reinicio_pendiente = false;
}

bool Motor::turno() {
    if (acabado_) return false;
    // A result waits while the combination is held: the paste's keys would mix with the held ones. A
    // press (or the release) may already wait in the key channel, so the key events waiting go first.
    if (estado_.retenido || ctx_.resultados.hay_mensajes()) tomar_teclas_esperando();
    if (acabado_) return false;
    if (!estado_.combo_sostenido) {
        if (estado_.retenido) {
            DictadoRecibido m = std::move(*estado_.retenido);
            estado_.retenido.reset();
            atender_resultado(std::move(m));
        } else if (auto m = ctx_.resultados.probar()) {
            atender_resultado(std::move(*m));
        }
    }
    if (acabado_) return false;
    if (auto m = ctx_.rescates.probar()) atender_rescate(std::move(*m));
    if (auto m = ctx_.respuestas_rescate.probar()) atender_respuesta_rescate(*m);
    if (auto m = ctx_.propuestas.probar()) atender_propuesta(*m);
    if (auto m = ctx_.respuestas_correccion.probar()) atender_respuesta_correccion(*m);

    EventoAtajo evento;
    Recibido<EventoAtajo> recibido = puertos_.reloj->esperar_evento(ctx_.eventos, fin_de_espera(ahora_ms()));
    if (recibido.mensaje) {
        evento = *recibido.mensaje;
    } else if (recibido.desconectado) {
        acabado_ = true;
        return false;
    } else if (auto boton = ctx_.botones.probar()) {
        evento = *boton;
    } else {
        evento = {EventoAtajo::Tic, ahora_ms()};
    }
    atender_evento(evento);
    if (acabado_) return false;

    const std::uint64_t ahora = ahora_ms();
    atender_pendientes(ahora);
    vigilar_webview(ahora);
    return true;
}

void Motor::atender_evento(const EventoAtajo& evento) {
    if (evento.tipo == EventoAtajo::ComboAbajo) estado_.combo_sostenido = true;
    if (evento.tipo == EventoAtajo::ComboArriba) estado_.combo_sostenido = false;

    PuertoGrabadora& grabadora = *estado_.grabadora;
    const AvanceAtajo avance = avanzar_atajo(
        estado_.estado_atajo, estado_.tope_alcanzado, estado_.ultima_actividad, evento,
        [&grabadora] { return grabadora.duracion_grabacion(); }, [this] { return ahora_ms(); });
    for (const std::string& linea : avance.lineas) registrar(linea);
    ejecutar(avance);
}

// Each key event is stepped as in the turn's own step.
void Motor::tomar_teclas_esperando() {
    while (!acabado_) {
        std::optional<EventoAtajo> evento = ctx_.eventos.probar();
        if (!evento) return;
        atender_evento(*evento);
    }
}

// At rest a turn that gets no message only has something to do at these times; between them the 40 ms
// turn would only step idle ticks, which change nothing and log nothing. So the wait lasts until the
// earliest of them, and what falls due is done at its time instead of up to 40 ms later.
std::uint64_t Motor::fin_de_espera(std::uint64_t ahora) const {
    // A message still waiting (a turn takes one per channel) is for the next turn, which comes at once.
    // A result waits while the combination is held, and the release that ends that is a key event.
    if ((!estado_.combo_sostenido && ctx_.resultados.hay_mensajes()) || ctx_.rescates.hay_mensajes() ||
        ctx_.respuestas_rescate.hay_mensajes() || ctx_.propuestas.hay_mensajes() ||
        ctx_.respuestas_correccion.hay_mensajes() || ctx_.botones.hay_mensajes())
        return ahora;
    std::uint64_t fin = ahora + INTERVALO_WEBVIEW_MS;
    const auto antes = [&fin](std::uint64_t t) { fin = std::min(fin, t); };
    const EstadoAtajo& atajo = estado_.estado_atajo;
    if (atajo.tipo != EstadoAtajo::Reposo) antes(ahora + RITMO_TURNO_MS);
    // A result held back by keys the system has down and the key thread has not reported yet.
    if (estado_.retenido && !estado_.combo_sostenido) antes(ahora + RITMO_TURNO_MS);
    if (atajo.tipo == EstadoAtajo::EsperaSegundoToque) antes(atajo.ms);
    if (auto vence = estado_.pendientes.proximo()) antes(*vence);
    if (!estado_.reinicio_pendiente) {
        antes(estado_.proxima_revision);
    } else if (estado_.pendientes.vacia() && atajo.tipo == EstadoAtajo::Reposo && estado_.en_curso == 0) {
        // Otherwise a result, a key or a pending state comes first. Past the quiet time only a window
        // that is up holds the restart back, and nothing tells the engine when it is hidden.
        const std::uint64_t quieto = estado_.ultima_actividad + QUIETUD_REINICIO_MS;
        antes(quieto > ahora ? quieto : ahora + RITMO_TURNO_MS);
    }
    if (espera_maxima_) antes(ahora + static_cast<std::uint64_t>(std::max<std::int64_t>(0, espera_maxima_->count())));
    return fin;
}

void Motor::ejecutar(const AvanceAtajo& avance) {
    switch (avance.accion.tipo) {
        case AccionAtajo::Empezar: empezar(avance.accion.modo); break;
        case AccionAtajo::Fijar: fijar(); break;
        case AccionAtajo::Terminar: terminar(); break;
        case AccionAtajo::Cancelar: cancelar(avance.evento); break;
        case AccionAtajo::GuardarPalabra: guardar_palabra(); break;
        case AccionAtajo::Nada: break;
    }
}

void Motor::empezar(ModoDictado modo) {
    vaciar_pendientes();
    ContextoPrograma programa = puertos_.programa->ventana_activa();
    estado_.tono = puertos_.programa->tono_de_programa(programa);
    estado_.contexto_programa = std::move(programa);
    registrar(fmt::format("[atajo] escribiendo en {} -> tono {}", forma_depuracion(estado_.contexto_programa.programa),
                          estado_.tono));
    if (Hecho h = estado_.grabadora->iniciar_grabacion(); !h)
        registrar("[atajo] no se pudo abrir el microfono: " + h.error());
    reproducir_sonido(Sonido::Inicio);
    mostrar_isla();
    emitir_estado(EstadoIsla::Escuchando, modo);
}

void Motor::fijar() {
    reproducir_sonido(Sonido::Fijar);
    emitir_estado(EstadoIsla::Escuchando, ModoDictado::ManosLibres);
}

void Motor::terminar() {
    Resultado<BytesWav> detenida = estado_.grabadora->detener_grabacion();
    BytesWav wav = detenida ? std::move(detenida).valor() : BytesWav{};
    emitir_estado(EstadoIsla::Pensando, std::nullopt);
    vaciar_pendientes();
    // The cap mark and the program travel with the request, so that overlapping dictations keep theirs.
    const bool tope = std::exchange(estado_.tope_alcanzado, false);
    if (wav.size() <= CABECERA_WAV) {
        // Nothing was captured: there is nothing to transcribe.
        fallo_dictado(ErrorDictado{ErrorDictado::Otro, "no se grabó nada"});
        return;
    }
    std::vector<std::string> palabras;
    if (estado_.base_historial)
        if (auto lista = estado_.base_historial->listar_palabras()) palabras = std::move(lista).valor();
    Emisor<ResultadoDictado> emisor = ctx_.emisor_resultados.convertido<ResultadoDictado>(
        [programa = estado_.contexto_programa, tope](ResultadoDictado&& r) {
            return DictadoRecibido{std::move(r), programa, tope};
        });
    if (!puertos_.hilos->lanzar_dictado(std::move(emisor), std::move(wav), std::move(palabras), estado_.tono)) {
        sin_hilo();
        return;
    }
    ++estado_.en_curso;
    puertos_.insercion->anticipar_guardado();
}

void Motor::cancelar(EventoAtajo evento) {
    if (evento.tipo == EventoAtajo::Escape || evento.tipo == EventoAtajo::Cancelar) reproducir_sonido(Sonido::Error);
    estado_.grabadora->cancelar_grabacion();
    vaciar_pendientes();
    emitir_estado(EstadoIsla::Reposo, std::nullopt);
    ocultar_isla();
}

void Motor::guardar_palabra() {
    vaciar_pendientes();
    estado_.grabadora->cancelar_grabacion();
    Resultado<std::string> seleccion = puertos_.insercion->copiar_seleccion();
    bool anadida = false;
    if (!seleccion) {
        registrar("[diccionario] no se pudo leer la seleccion: " + seleccion.error());
    } else {
        std::string resultado = "None";
        if (estado_.base_historial) {
            Resultado<bool> r = estado_.base_historial->anadir_palabra(seleccion.valor());
            if (r) {
                anadida = r.valor();
                resultado = anadida ? "Some(Ok(true))" : "Some(Ok(false))";
            } else {
                resultado = "Some(Err(" + forma_depuracion(r.error()) + "))";
            }
        }
        registrar(
            fmt::format("[diccionario] seleccion de {} chars -> {}", contar_escalares(seleccion.valor()), resultado));
    }
    if (anadida) {
        reproducir_sonido(Sonido::Hecho);
        mostrar_isla();
        emitir_estado(EstadoIsla::Listo, std::nullopt);
        programar_estado(EstadoIsla::Reposo, 1200);
        return;
    }
    reproducir_sonido(Sonido::Error);
    emitir_estado(EstadoIsla::Reposo, std::nullopt);
    ocultar_isla();
}

void Motor::vigilar_webview(std::uint64_t ahora) {
    if (!estado_.reinicio_pendiente && ahora >= estado_.proxima_revision) {
        std::optional<std::string> v = puertos_.webview->version_webview();
        estado_.proxima_revision = ahora + INTERVALO_WEBVIEW_MS;
        if (estado_.version_inicial && v && *estado_.version_inicial != *v) {
            registrar(fmt::format("[motor] WebView2 cambio ({} -> {}); se reinicia en cuanto este ociosa",
                                  forma_version(estado_.version_inicial), forma_version(v)));
            estado_.reinicio_pendiente = true;
        }
    }
    if (!estado_.reinicio_pendiente) return;
    for (PuertoVentana* v : {ctx_.ventana_isla.get(), ctx_.ventana_rescate.get(), ctx_.ventana_correccion.get()})
        if (Resultado<bool> visible = v->visible(); visible && visible.valor()) return;
    if (Resultado<bool> principal = ctx_.app->principal_visible(); principal && principal.valor()) return;
    if (!estado_.pendientes.vacia()) return;
    if (estado_.estado_atajo.tipo != EstadoAtajo::Reposo || estado_.en_curso != 0) return;
    const std::uint64_t quieto = ahora > estado_.ultima_actividad ? ahora - estado_.ultima_actividad : 0;
    if (quieto < QUIETUD_REINICIO_MS) return;
    registrar("[motor] ociosa: se reinicia para cargar el WebView2 nuevo");
    ctx_.app->reiniciar();
    // Back here only when the restart failed (the shell logged why): not again every turn, but after the
    // next reading, which finds the same change and asks once more.
    estado_.reinicio_pendiente = false;
    estado_.proxima_revision = ahora + INTERVALO_WEBVIEW_MS;
}

void maquina_atajo(ContextoMotor contexto, PuertosMotor puertos) {
    Motor motor(std::move(contexto), std::move(puertos));
    motor.arrancar();
    while (motor.turno()) {
    }
}

void hilo_motor(ContextoMotor contexto, PuertosMotor puertos) {
    try {
        maquina_atajo(std::move(contexto), std::move(puertos));
    } catch (...) {
        informar_excepcion("[motor] el motor de dictado se detuvo");
    }
}

bool Motor::grabando() const { return estado_.estado_atajo.tipo != EstadoAtajo::Reposo; }

ModoDictado Motor::modo_actual() const {
    return estado_.estado_atajo.tipo == EstadoAtajo::Fijado ? ModoDictado::ManosLibres : ModoDictado::Sosteniendo;
}

void Motor::emitir_estado(EstadoIsla estado, std::optional<ModoDictado> modo) {
    (void)ctx_.app->emitir(EVENTO_ESTADO, carga_estado_isla(estado, modo));
}

void Motor::reproducir_sonido(Sonido sonido) {
    if (puertos_.datos->sonidos_activos()) puertos_.sonidos->reproducir(bytes_sonido(sonido));
}

void Motor::programar_estado(EstadoIsla estado, std::uint64_t retraso_ms) {
    estado_.pendientes.programar(estado, ahora_ms() + retraso_ms);
}

void Motor::vaciar_pendientes() { estado_.pendientes.vaciar(); }

void Motor::atender_pendientes(std::uint64_t ahora) {
    while (std::optional<EstadoIsla> pendiente = estado_.pendientes.tomar_vencido(ahora)) {
        if (grabando()) {
            // A recording runs: the window goes back to showing it instead of resting.
            emitir_estado(EstadoIsla::Escuchando, modo_actual());
            continue;
        }
        emitir_estado(*pendiente, std::nullopt);
        ocultar_isla();
    }
}

void Motor::mostrar_isla() {
    (void)ctx_.ventana_isla->mostrar();
    ctx_.ventana_isla->poner_encima();
}

void Motor::ocultar_isla() { (void)ctx_.ventana_isla->ocultar(); }

void Motor::mostrar_rescate(const std::string& texto) {
    estado_.texto_rescate = texto;
    ctx_.app->mostrar_rescate(*ctx_.ventana_rescate, texto);
}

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
