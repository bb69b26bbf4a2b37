// The engine's turn while nothing happens: the five reply channels, the key wait (cut to zero here, so
// only the work is measured), the button channel, the tick through the hotkey machine, the pending
// states and the runtime watch. Goal: under 50 µs of CPU per idle turn.
#include "apoyo/motor/falsos_motor.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_TurnoOcioso(benchmark::State& estado) {
    BancoMotor banco;
    banco.arrancar();
    for (auto _ : estado) {
        banco.reloj->ahora += 40;
        banco.turno();
    }
    if (!banco.vivo) estado.SkipWithError("el motor terminó");
}
BENCHMARK(BM_TurnoOcioso);

// The same while a hands-free recording runs (the recorder's length is read every turn) and a return
// to rest is pending far ahead.
void BM_TurnoGrabando(benchmark::State& estado) {
    BancoMotor banco;
    banco.arrancar();
    banco.tecla(EventoAtajo::ComboAbajo);
    banco.tecla(EventoAtajo::ComboArriba);
    banco.tecla(EventoAtajo::ComboAbajo);
    banco.tecla(EventoAtajo::ComboArriba);
    banco.diario.limpiar();
    for (auto _ : estado) {
        banco.reloj->ahora += 40;
        banco.turno();
    }
    if (banco.estado().estado_atajo.tipo != EstadoAtajo::Fijado) estado.SkipWithError("no siguió grabando");
}
BENCHMARK(BM_TurnoGrabando);

}  // namespace

BENCHMARK_MAIN();
