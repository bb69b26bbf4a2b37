#include "motor/hook.hpp"

#include "comun/hilo.hpp"
#include "datos/bitacora.hpp"

#include <fmt/format.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Reloj = std::chrono::steady_clock;

// Once-set holders: written before the hook thread starts, read afterwards. Never destroyed, as detached
// threads read them until the process ends.
struct Base {
    std::once_flag una_vez;
    std::atomic<bool> fijada{false};
    Reloj::time_point instante;
};
Base& base() {
    static Base& b = *new Base;
    return b;
}

struct Emisora {
    std::once_flag una_vez;
    Emisor<EventoAtajo> emisor;
};
Emisora& emisora() {
    static Emisora& e = *new Emisora;
    return e;
}

EventoAtajo evento(EventoAtajo::Tipo tipo, std::uint64_t ms = 0) { return EventoAtajo{tipo, ms}; }

}  // namespace

std::uint64_t ahora_ms() {
    Base& b = base();
    if (!b.fijada.load(std::memory_order_acquire)) return 0;
    const auto transcurrido = Reloj::now() - b.instante;
    const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(transcurrido);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(transcurrido - segundos);
    return static_cast<std::uint64_t>(segundos.count()) * 1000 + static_cast<std::uint64_t>(nanos.count()) / 1000000;
}

void RelojProceso::dormir_ms(std::uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

DecisionTecla ProcesadorTeclas::procesar(const TransicionTecla& t, std::uint64_t ahora) {
    switch (t.tecla) {
        case Tecla::Escape:
            if (t.abajo) return {false, evento(EventoAtajo::Escape)};
            return {};
        case Tecla::D:
            if (!combo_activo_.load()) return {};
            if (t.abajo) return {true, evento(EventoAtajo::Diccionario)};
            return {true, std::nullopt};
        case Tecla::CtrlIzquierdo: ctrl_abajo_ = t.abajo; return {false, actualizar_combo(ahora)};
        case Tecla::AltIzquierdo: alt_abajo_ = t.abajo; return {false, actualizar_combo(ahora)};
        case Tecla::Otra: break;
    }
    return {};
}

std::optional<EventoAtajo> ProcesadorTeclas::revisar(bool ctrl_abajo, bool alt_abajo, std::uint64_t ahora) {
    if (!combo_activo_.load()) return std::nullopt;
    if (!ctrl_abajo) ctrl_abajo_ = false;
    if (!alt_abajo) alt_abajo_ = false;
    return actualizar_combo(ahora);
}

std::optional<EventoAtajo> ProcesadorTeclas::actualizar_combo(std::uint64_t ahora) {
    if (ctrl_abajo_ && alt_abajo_) {
        if (!combo_activo_.exchange(true)) return evento(EventoAtajo::ComboAbajo, ahora);
    } else if (combo_activo_.exchange(false)) {
        return evento(EventoAtajo::ComboArriba, ahora);
    }
    return std::nullopt;
}

void GanchoTeclado::enviar(const std::optional<EventoAtajo>& e) {
    if (e) emisor_.enviar(*e);
}

// The source keeps D away while the combination is held; the grab follows the hold.
void GanchoTeclado::seguir_combo() {
    const bool activo = procesador_.combo_activo();
    if (activo != reteniendo_) {
        reteniendo_ = activo;
        fuente_.retener_d(activo);
    }
}

// The grab follows the hold before the event goes out, so a D typed after ComboAbajo is already kept away.
void GanchoTeclado::al_tecla(const TransicionTecla& transicion) {
    auto decision = procesador_.procesar(transicion, ahora_ms());
    seguir_combo();
    enviar(decision.evento);
}

void GanchoTeclado::al_revisar() {
    if (!procesador_.combo_activo()) return;
    auto evento = procesador_.revisar(fuente_.esta_abajo(Tecla::CtrlIzquierdo), fuente_.esta_abajo(Tecla::AltIzquierdo),
                                      ahora_ms());
    seguir_combo();
    enviar(evento);
}

void hilo_teclado(FuenteTeclado& fuente, Emisor<EventoAtajo> emisor) {
    try {
        GanchoTeclado gancho(fuente, std::move(emisor));
        Hecho hecho = fuente.ejecutar(gancho);
        if (!hecho) registrar(fmt::format("[atajo] Windows no dejó instalar el hook de teclado: {}", hecho.error()));
    } catch (...) {
        registrar("[atajo] Windows no dejó instalar el hook de teclado");
    }
}

Resultado<Receptor<EventoAtajo>> iniciar_teclado(FuenteTeclado& fuente) {
    Canal<EventoAtajo> canal = crear_canal<EventoAtajo>();
    Emisora& e = emisora();
    bool primera = false;
    std::call_once(e.una_vez, [&] {
        e.emisor = canal.emisor;
        primera = true;
    });
    Base& b = base();
    std::call_once(b.una_vez, [&] {
        b.instante = Reloj::now();
        b.fijada.store(true, std::memory_order_release);
    });
    if (!primera) return std::move(canal.receptor);
    Hecho lanzado = lanzar_hilo("[atajo] el hilo del teclado",
                                [&fuente, emisor = e.emisor]() mutable { hilo_teclado(fuente, std::move(emisor)); });
    if (!lanzado) return lanzado.fallo();
    return std::move(canal.receptor);
}
