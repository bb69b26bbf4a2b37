#include "motor/ventanas.hpp"

#include "comun/json.hpp"
#include "datos/ajustes.hpp"
#include "marco/aplicacion.hpp"
#include "motor/escuchas.hpp"

#include <cmath>
#include <limits>

namespace {

struct Medidas {
    const char* etiqueta;
    const char* pagina;
    int ancho;
    int alto;
    double bajada;  // logical pixels below the monitor's top edge
};

Medidas medidas(Emergente cual) {
    switch (cual) {
        // Room for the island and its pill at the largest size (1.28) and their springy overshoot.
        case Emergente::Isla: return {"isla", "/isla.html", 360, 120, 0};
        case Emergente::Rescate: return {"rescate", "/rescate.html", 360, 240, 96};
        case Emergente::Correccion: break;
    }
    return {"correccion", "/correccion.html", 400, 110, 96};
}

Resultado<marco::Ventana*> crear(marco::Aplicacion& app, Emergente cual) {
    auto v = app.crear_ventana(definicion_emergente(cual));
    if (!v) return v.fallo();
    // No native handle step here: the window is built not to take the focus.
    auto m = v.valor()->monitor();
    if (m) {
        PosicionEmergente p = posicion_emergente(cual, *m);
        auto movida = v.valor()->mover(p.x, p.y);
        if (!movida) return movida.fallo();
    }
    return v;
}

Hecho colocar(marco::Ventana& ventana, Emergente cual) {
    auto m = ventana.monitor();
    if (!m) return {};
    PosicionEmergente p = posicion_emergente(cual, *m);
    return ventana.mover(p.x, p.y);
}

void mostrar_con_evento(marco::Aplicacion& app, marco::Ventana& ventana, Emergente cual, const char* evento,
                        const char* clave, const std::string& texto) {
    app.publicar_en_ui([&ventana, cual] {
        (void)colocar(ventana, cual);
        ventana.nativa().mostrar();
        ventana.nativa().poner_encima();
    });
    app.emitir(evento, json{{clave, texto}});
}

}  // namespace

marco::DefinicionVentana definicion_emergente(Emergente cual) {
    Medidas m = medidas(cual);
    marco::DefinicionVentana d;
    d.etiqueta = m.etiqueta;
    d.pagina = m.pagina;
    d.titulo = "Sibra";
    d.ancho = m.ancho;
    d.alto = m.alto;
    d.visible = false;
    d.decorada = false;
    d.transparente = true;
    d.siempre_encima = true;
    d.enfocable = false;
    d.redimensionable = false;
    d.en_barra_tareas = false;
    return d;
}

std::int32_t a_entero_saturado(double valor) {
    if (std::isnan(valor)) return 0;
    double r = std::round(valor);  // halves away from zero
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

PosicionEmergente posicion_emergente(Emergente cual, const Monitor& monitor) {
    Medidas m = medidas(cual);
    const double s = monitor.escala;
    double x = (monitor.ancho + (-m.ancho * s)) * 0.5 + monitor.x;
    double y = m.bajada == 0 ? static_cast<double>(monitor.y) : m.bajada * s + monitor.y;
    return {a_entero_saturado(x), a_entero_saturado(y)};
}

Resultado<marco::Ventana*> crear_ventana_isla(marco::Aplicacion& app) { return crear(app, Emergente::Isla); }
Resultado<marco::Ventana*> crear_ventana_rescate(marco::Aplicacion& app) { return crear(app, Emergente::Rescate); }
Resultado<marco::Ventana*> crear_ventana_correccion(marco::Aplicacion& app) {
    return crear(app, Emergente::Correccion);
}

Hecho colocar_rescate(marco::Ventana& ventana) { return colocar(ventana, Emergente::Rescate); }
Hecho colocar_correccion(marco::Ventana& ventana) { return colocar(ventana, Emergente::Correccion); }

void poner_encima(marco::Ventana& ventana) { ventana.poner_encima(); }

void mostrar_rescate(marco::Aplicacion& app, marco::Ventana& ventana, const std::string& texto) {
    mostrar_con_evento(app, ventana, Emergente::Rescate, EVENTO_RESCATE_TEXTO, "texto", texto);
}

void mostrar_correccion(marco::Aplicacion& app, marco::Ventana& ventana, const std::string& palabra) {
    mostrar_con_evento(app, ventana, Emergente::Correccion, EVENTO_CORRECCION_PALABRA, "palabra", palabra);
}

void mostrar_principal(marco::Aplicacion& app) {
    const bool en_barra = ajuste_barra_tareas(leer_ajustes());
    app.publicar_en_ui([&app, en_barra] {
        marco::Ventana* principal = app.ventana("main");
        if (!principal) return;
        principal->poner_en_barra_tareas(en_barra);
        principal->presentar();
    });
}

// ---- the engine's ports ----

Hecho VentanaEmergente::mostrar() {
    ventana_.mostrar();
    return {};
}

Hecho VentanaEmergente::ocultar() {
    ventana_.ocultar();
    return {};
}

Resultado<bool> VentanaEmergente::visible() {
    bool v = false;
    app_.en_ui_y_esperar([&] { v = ventana_.visible(); });
    return v;
}

void VentanaEmergente::poner_encima() { ventana_.poner_encima(); }

Hecho AplicacionEscritorio::emitir(const std::string& evento, const std::string& carga_json) {
    auto carga = leer_json(carga_json);
    if (!carga) return carga.fallo();
    app_.emitir(evento, carga.valor());
    return {};
}

void AplicacionEscritorio::mostrar_rescate(PuertoVentana& ventana, const std::string& texto) {
    if (auto* e = dynamic_cast<VentanaEmergente*>(&ventana)) ::mostrar_rescate(app_, e->ventana(), texto);
}

void AplicacionEscritorio::mostrar_correccion(PuertoVentana& ventana, const std::string& palabra) {
    if (auto* e = dynamic_cast<VentanaEmergente*>(&ventana)) ::mostrar_correccion(app_, e->ventana(), palabra);
}

Resultado<bool> AplicacionEscritorio::principal_visible() {
    bool v = false;
    app_.en_ui_y_esperar([&] {
        marco::Ventana* principal = app_.ventana("main");
        v = principal && principal->visible();
    });
    return v;
}

void AplicacionEscritorio::mostrar_principal() { ::mostrar_principal(app_); }

void AplicacionEscritorio::refrescar_bandeja() {
    if (refrescar_bandeja_) refrescar_bandeja_();
}

void AplicacionEscritorio::reiniciar() {
    if (reiniciar_) reiniciar_();
}
