#pragma once

#include "comun/canal.hpp"
#include "comun/resultado.hpp"
#include "motor/atajo.hpp"
#include "motor/tipos.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ReproductorSonido;
class VersionWebview;

// What the engine thread calls in other pieces. Every operation here is called from the engine thread
// only (unless it says otherwise); none may throw. The whole program hands the engine the real pieces,
// the tests hand it recording fakes.

// The microphone recorder: captures from the first start until the stop or the cancel.
class PuertoGrabadora {
public:
    virtual ~PuertoGrabadora() = default;
    virtual Hecho iniciar_grabacion() = 0;
    // The 16 kHz mono 16-bit WAV of what was captured.
    virtual Resultado<BytesWav> detener_grabacion() = 0;
    // Stops capture and drops the samples.
    virtual void cancelar_grabacion() = 0;
    // Length captured so far, in seconds.
    virtual float duracion_grabacion() = 0;
};

// The program the user is writing in, and the tone chosen from it.
class PuertoPrograma {
public:
    virtual ~PuertoPrograma() = default;
    // Never fails: what cannot be read is empty.
    virtual ContextoPrograma ventana_activa() = 0;
    // The tone for that program ("CASUAL", "FORMAL" or "MEDIO").
    virtual Tono tono_de_programa(const ContextoPrograma& programa) = 0;
    // Whether the foreground window is one of this program's own (never a paste target).
    virtual bool ventana_propia() = 0;
};

// Putting text into the foreground program and reading the focused field.
class PuertoInsercion {
public:
    virtual ~PuertoInsercion() = default;
    virtual EstadoCaja detectar_caja() = 0;
    // false: the paste went through (or the text was blank); true: not every key event went in (the
    // text stays on the clipboard); an error: the clipboard refused the text.
    virtual Resultado<bool> pegar_texto(const std::string& texto) = 0;
    // Left Ctrl or left Alt is down now: a paste would go out under them.
    virtual bool combinacion_abajo() = 0;
    // A dictation request has gone out: what the clipboard holds is saved now, off the engine thread,
    // so that the paste of its result does not wait for it. Returns at once.
    virtual void anticipar_guardado() = 0;
    virtual Hecho copiar_al_portapapeles(const std::string& texto) = 0;
    // The selected text, or "no había nada seleccionado".
    virtual Resultado<std::string> copiar_seleccion() = 0;
};

// The threads the engine starts and never joins. Each returns an error when the thread could not be
// created; the body itself catches everything and always ends quietly.
class PuertoHilos {
public:
    virtual ~PuertoHilos() = default;
    // The dictation request: sends exactly one result on `emisor`.
    virtual Hecho lanzar_dictado(Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras,
                                 Tono tono) = 0;
    // The paste verification: may send the text back on `emisor`.
    virtual Hecho lanzar_verificacion(Emisor<std::string> emisor, std::string texto) = 0;
    // The post-paste watcher: may send one proposal on `emisor`.
    virtual Hecho lanzar_vigilante(std::string texto, Emisor<PropuestaCorreccion> emisor) = 0;
};

// The engine's open connection to the history database.
class PuertoHistorial {
public:
    virtual ~PuertoHistorial() = default;
    // The dictionary words, newest first.
    virtual Resultado<std::vector<std::string>> listar_palabras() = 0;
    // true when added; false when the text is not a word or the word is already there.
    virtual Resultado<bool> anadir_palabra(const std::string& palabra) = 0;
    virtual Hecho guardar_dictado(const std::string& texto, std::int64_t palabras,
                                  const ContextoPrograma& programa) = 0;
};

// The per-user data the engine reads: its history connection and the settings it follows.
class PuertoDatos {
public:
    virtual ~PuertoDatos() = default;
    // Opens the history database; null when there is no folder or the open fails.
    virtual std::unique_ptr<PuertoHistorial> abrir_historial() = 0;
    // The settings `sonidos` and `proponer_palabras`, read from the settings file at every call.
    virtual bool sonidos_activos() = 0;
    virtual bool proponer_palabras() = 0;
};

// One pop-up window (isla, rescate, correccion). Show and hide are handed to the UI thread and not
// waited for; `visible` asks the UI thread and waits for the answer.
class PuertoVentana {
public:
    virtual ~PuertoVentana() = default;
    virtual Hecho mostrar() = 0;
    virtual Hecho ocultar() = 0;
    virtual Resultado<bool> visible() = 0;
    // Raises it above the other topmost windows without activating it; failures are dropped.
    virtual void poner_encima() = 0;
};

// The application handle: events to the pages, the main window, the tray and the restart.
class PuertoAplicacion {
public:
    virtual ~PuertoAplicacion() = default;
    // Broadcasts an event to every window; `carga_json` is the JSON text of the payload.
    virtual Hecho emitir(const std::string& evento, const std::string& carga_json) = 0;
    // Places and shows the rescue window and sends it the text (failures dropped).
    virtual void mostrar_rescate(PuertoVentana& ventana_rescate, const std::string& texto) = 0;
    // Places and shows the correction window and sends it the word (failures dropped).
    virtual void mostrar_correccion(PuertoVentana& ventana_correccion, const std::string& palabra) = 0;
    // Whether the main window "main" is visible; false when it does not exist.
    virtual Resultado<bool> principal_visible() = 0;
    // Shows and focuses the main window; its taskbar entry follows the setting `barra_tareas`.
    virtual void mostrar_principal() = 0;
    // Rebuilds the tray menu (its recent dictations); returns once it is rebuilt.
    virtual void refrescar_bandeja() = 0;
    // Ends this process and starts the program again; returns only when that failed.
    virtual void reiniciar() = 0;
};

// The process's millisecond clock, the engine's own sleep and its turn's wait for a key event.
class PuertoReloj {
public:
    virtual ~PuertoReloj() = default;
    virtual std::uint64_t ahora_ms() = 0;
    virtual void dormir_ms(std::uint64_t ms) = 0;
    // A key event, or none once the clock reaches `hasta` or when the wait is woken early; `desconectado`
    // once every sender of the key channel is gone.
    virtual Recibido<EventoAtajo> esperar_evento(Receptor<EventoAtajo>& eventos, std::uint64_t hasta) {
        const std::uint64_t ahora = ahora_ms();
        const auto plazo = hasta > ahora ? static_cast<std::int64_t>(hasta - ahora) : 0;
        return eventos.esperar(std::chrono::milliseconds(plazo));
    }
};

// Everything the engine needs besides its context record. Setup fills it with the real pieces.
struct PuertosMotor {
    std::unique_ptr<PuertoGrabadora> grabadora;
    std::shared_ptr<PuertoPrograma> programa;
    std::shared_ptr<PuertoInsercion> insercion;
    std::shared_ptr<PuertoHilos> hilos;
    std::shared_ptr<PuertoDatos> datos;
    std::shared_ptr<ReproductorSonido> sonidos;
    std::shared_ptr<VersionWebview> webview;
    std::shared_ptr<PuertoReloj> reloj;
    // The log writer: appends one line; never fails the caller. Empty: nothing is logged.
    std::function<void(const std::string&)> registrar;
    // A lost write (a history row): the log, or the standard error stream when the log cannot take it.
    // Empty: through `registrar`.
    std::function<void(const std::string&)> avisar;
};
