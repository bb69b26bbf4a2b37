#pragma once

#include "comun/canal.hpp"
#include "motor/atajo.hpp"
#include "motor/puertos.hpp"
#include "plataforma/teclado.hpp"

#include <atomic>
#include <cstdint>
#include <optional>

// The global keys (left Ctrl + left Alt held together, Esc, and D while the combination is held) and the
// process's millisecond clock that stamps them.

// Milliseconds since the base instant set by `iniciar_teclado`; 0 before. Any thread.
std::uint64_t ahora_ms();

// The engine's clock: `ahora_ms` above, and a plain sleep.
class RelojProceso final : public PuertoReloj {
public:
    std::uint64_t ahora_ms() override { return ::ahora_ms(); }
    void dormir_ms(std::uint64_t ms) override;
};

// What to do with one key transition.
struct DecisionTecla {
    bool tragar = false;  // keep it from the focused program
    std::optional<EventoAtajo> evento;
};

// The decisions on key transitions, in the order in which the checks apply. One thread at a time.
class ProcesadorTeclas {
public:
    DecisionTecla procesar(const TransicionTecla& transicion, std::uint64_t ahora);
    // The combination is held by our flags but the desktop says a key of it is up (a lost key-up):
    // clears that key and, when the hold ends so, gives its ComboArriba.
    std::optional<EventoAtajo> revisar(bool ctrl_abajo, bool alt_abajo, std::uint64_t ahora);
    bool combo_activo() const { return combo_activo_.load(); }

private:
    std::optional<EventoAtajo> actualizar_combo(std::uint64_t ahora);

    bool ctrl_abajo_ = false;
    bool alt_abajo_ = false;
    std::atomic<bool> combo_activo_{false};
};

// The listener that joins a key source to the channel: sends the events and tells the source when to
// keep D from the focused program.
class GanchoTeclado final : public OyenteTeclado {
public:
    GanchoTeclado(FuenteTeclado& fuente, Emisor<EventoAtajo> emisor) : fuente_(fuente), emisor_(std::move(emisor)) {}
    void al_tecla(const TransicionTecla& transicion) override;
    void al_revisar() override;
    // Only a held combination is checked against the desktop's key state.
    bool quiere_revision() override { return procesador_.combo_activo(); }

private:
    void enviar(const std::optional<EventoAtajo>& evento);
    void seguir_combo();

    FuenteTeclado& fuente_;
    Emisor<EventoAtajo> emisor_;
    ProcesadorTeclas procesador_;
    bool reteniendo_ = false;
};

// Body of the hook thread: runs the source until the process ends (or the source is stopped). When the
// desktop cannot be watched, the program goes on without global keys: the error is logged.
void hilo_teclado(FuenteTeclado& fuente, Emisor<EventoAtajo> emisor);

// Once per process, before the engine starts: sets the clock's base instant, creates the hook channel
// and starts the hook thread on `fuente` (which must outlive the process). A later call gets a receiver
// that nothing sends to. Error "failed to spawn thread" when the thread cannot be started.
Resultado<Receptor<EventoAtajo>> iniciar_teclado(FuenteTeclado& fuente);
