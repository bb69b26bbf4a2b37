#include "motor/vigilante.hpp"

#include "comun/hilo.hpp"
#include "comun/unicode.hpp"
#include "motor/correccion.hpp"

#include <chrono>
#include <optional>
#include <thread>

namespace {

using Reloj = std::chrono::steady_clock;

// Another element or another window than the one pasted into (each compared only when known on
// both sides).
bool se_movio(const LugarCampo& inicial, const LugarCampo& ahora) {
    if (inicial.elemento && ahora.elemento && *inicial.elemento != *ahora.elemento) return true;
    if (inicial.ventana && ahora.ventana && *inicial.ventana != *ahora.ventana) return true;
    return false;
}

void completar(LugarCampo& inicial, const LugarCampo& ahora) {
    if (!inicial.elemento) inicial.elemento = ahora.elemento;
    if (!inicial.ventana) inicial.ventana = ahora.ventana;
}

}  // namespace

void vigilar(const Emisor<PropuestaCorreccion>& emisor_propuestas, const std::string& texto, LectorCampo& lector,
             LugarCampo pegado) {
    const auto plazo = Reloj::now() + std::chrono::seconds(PLAZO_VIGILANCIA_S);
    std::optional<std::string> candidato;
    Reloj::time_point visto{};

    while (Reloj::now() < plazo) {
        std::this_thread::sleep_for(std::chrono::milliseconds(INTERVALO_VIGILANCIA_MS));
        LecturaCampo l = lector.leer_campo_y_lugar();
        if (se_movio(pegado, l.lugar)) return;
        completar(pegado, l.lugar);
        if (!l.texto || recortar_espacios(*l.texto).empty() || *l.texto == texto) {
            candidato.reset();
            continue;
        }
        if (!candidato || *candidato != *l.texto) {
            candidato = std::move(l.texto);
            visto = Reloj::now();
            continue;
        }
        if (Reloj::now() - visto < std::chrono::milliseconds(ESTABILIDAD_MS)) continue;
        auto propuestas = comparar_palabras(texto, *candidato);
        if (!propuestas.empty()) {
            emisor_propuestas.enviar(std::move(propuestas.front()));
            return;
        }
        candidato.reset();
    }
}

Hecho lanzar_vigilante(std::string texto, Emisor<PropuestaCorreccion> emisor_propuestas,
                       std::shared_ptr<LectorCampo> lector) {
    if (!lector) return fallo(SIN_HILO);
    // A watcher that fails only proposes nothing.
    return lanzar_hilo("[correccion] el vigilante",
                       [emisor = std::move(emisor_propuestas), texto = std::move(texto), lector,
                        pegado = lector->lugar_del_pegado()] { vigilar(emisor, texto, *lector, pegado); });
}
