#include "motor/insercion.hpp"

#include "comun/hilo.hpp"
#include "comun/unicode.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>

namespace {

constexpr auto VIGENCIA_DETECCION = std::chrono::seconds(2);
// How long a paste waits for a save begun ahead of it; the save has its own time limit below this.
constexpr auto ESPERA_ANTICIPO = std::chrono::seconds(5);

using T = TeclaSintetica;
constexpr std::array<PulsacionSintetica, 4> CTRL_V = {
    {{T::Control, false}, {T::V, false}, {T::V, true}, {T::Control, true}}};
constexpr std::array<PulsacionSintetica, 6> CTRL_MAYUS_V = {{{T::Control, false},
                                                             {T::Mayusculas, false},
                                                             {T::V, false},
                                                             {T::V, true},
                                                             {T::Mayusculas, true},
                                                             {T::Control, true}}};
// The keys the user still holds for the combination, let go, so that the target sees only the Ctrl+C.
constexpr std::array<PulsacionSintetica, 4> SOLTAR_COMBINACION = {
    {{T::Alt, true}, {T::Control, true}, {T::AltIzquierdo, true}, {T::ControlIzquierdo, true}}};
constexpr std::array<PulsacionSintetica, 4> CTRL_C = {
    {{T::Control, false}, {T::C, false}, {T::C, true}, {T::Control, true}}};
constexpr std::array<PulsacionSintetica, 4> MAYUS_INSERT = {
    {{T::Mayusculas, false}, {T::Insertar, false}, {T::Insertar, true}, {T::Mayusculas, true}}};

std::string en_minusculas(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

}  // namespace

EstadoCaja clasificar_campo(const std::optional<DatosCampo>& d) {
    if (!d) return EstadoCaja::NoSeSabe;
    // A read-only edit box is no place to paste, whatever its kind.
    if (d->solo_lectura) return EstadoCaja::NoHayCaja;
    switch (d->tipo) {
        case TipoCampo::Edicion:
        case TipoCampo::Documento:
        case TipoCampo::Combo:
        case TipoCampo::Terminal:
        case TipoCampo::Contrasena: return EstadoCaja::HayCaja;
        case TipoCampo::Otro: break;
    }
    return d->interfaz_texto || d->interfaz_edicion ? EstadoCaja::HayCaja : EstadoCaja::NoHayCaja;
}

bool terminal_sin_accesibilidad(std::string_view clase) {
    // Each pastes the PRIMARY selection with Shift+Insert and exposes no text to accessibility.
    static constexpr std::array<std::string_view, 10> conocidos = {
        "xterm", "uxterm", "urxvt", "rxvt", "st", "st-256color", "alacritty", "kitty", "aterm", "eterm"};
    const std::string c = en_minusculas(clase);
    return std::find(conocidos.begin(), conocidos.end(), c) != conocidos.end();
}

std::string describir_campo(const DatosCampo& d) {
    std::string s = "rol " + (d.rol.empty() ? std::string("desconocido") : d.rol);
    s += d.tipo == TipoCampo::Terminal ? ", terminal" : ", no terminal";
    return s;
}

Insercion::Insercion(Portapapeles& portapapeles, EntradaSintetica& entrada, CampoEnfocado& campo,
                     PrimerPlano* primer_plano, std::function<void(const std::string&)> registrar)
    : portapapeles_(portapapeles), entrada_(entrada), campo_(campo), primer_plano_(primer_plano),
      registrar_(std::move(registrar)) {}

DatosPrimerPlano Insercion::primer_plano() {
    if (!primer_plano_) return {};
    std::lock_guard<std::mutex> g(m_primer_plano_);
    return primer_plano_->leer();
}

Insercion::Deteccion Insercion::detectar() {
    Deteccion r;
    const DatosPrimerPlano pp = primer_plano();
    if (pp.ventana) r.lugar.ventana = pp.ventana;
    r.campo = campo_.consultar(false, 0);
    if (r.campo) {
        r.lugar.elemento = r.campo->identidad;
        if (r.campo->tipo == TipoCampo::Terminal) r.destino.forma = FormaPegado::CtrlMayusV;
        r.destino.contrasena = r.campo->tipo == TipoCampo::Contrasena;
    } else if (terminal_sin_accesibilidad(pp.clase) || terminal_sin_accesibilidad(pp.instancia)) {
        // Accessibility says nothing, the window's class says terminal.
        r.lugar.terminal_sin_accesibilidad = pp.clase.empty() ? pp.instancia : pp.clase;
        r.destino.forma = FormaPegado::MayusInsert;
    }
    return r;
}

EstadoCaja Insercion::detectar_caja() {
    Deteccion d = detectar();
    std::lock_guard<std::mutex> g(m_);
    destino_ = d.destino;
    destino_visto_ = std::chrono::steady_clock::now();
    lugar_detectado_ = d.lugar;
    // A terminal known by its class takes text, though accessibility cannot tell.
    if (d.lugar.terminal_sin_accesibilidad) return EstadoCaja::HayCaja;
    return clasificar_campo(d.campo);
}

LugarCampo Insercion::lugar_del_pegado() {
    std::lock_guard<std::mutex> g(m_);
    return lugar_detectado_;
}

Insercion::Destino Insercion::destino_pegado() {
    {
        std::lock_guard<std::mutex> g(m_);
        if (destino_ && std::chrono::steady_clock::now() - destino_visto_ < VIGENCIA_DETECCION) return *destino_;
    }
    return detectar().destino;
}

void Insercion::anticipar_guardado() {
    std::shared_ptr<Anticipo> a = anticipo_;
    {
        std::lock_guard<std::mutex> g(a->m);
        if (a->leyendo) return;
        a->leyendo = true;
    }
    auto terminar = [a](std::uint64_t cambios, std::optional<ContenidoPortapapeles> contenido) {
        std::lock_guard<std::mutex> g(a->m);
        a->leyendo = false;
        a->cambios = cambios;
        a->contenido = std::move(contenido);
        a->listo.notify_all();
    };
    Hecho lanzado = lanzar_hilo("[atajo] el guardado del portapapeles", [a, terminar, &pp = portapapeles_] {
        try {
            // The count first: a change during the read then shows as a count that moved.
            const std::uint64_t cambios = pp.cambios();
            auto leido = pp.guardar();
            terminar(cambios, leido ? std::optional(std::move(leido.valor())) : std::nullopt);
        } catch (...) {
            terminar(0, std::nullopt);
            throw;
        }
    });
    if (!lanzado) terminar(0, std::nullopt);
}

ContenidoPortapapeles Insercion::desplazado() {
    // A restore still pending holds what the user had before our last paste: that is what comes back.
    if (auto pendiente = portapapeles_.retomar_restauracion()) return std::move(*pendiente);
    std::optional<ContenidoPortapapeles> anticipado;
    std::uint64_t leido_en = 0;
    {
        std::unique_lock<std::mutex> l(anticipo_->m);
        anticipo_->listo.wait_for(l, ESPERA_ANTICIPO, [&] { return !anticipo_->leyendo; });
        if (!anticipo_->leyendo) {
            anticipado = std::exchange(anticipo_->contenido, std::nullopt);
            leido_en = anticipo_->cambios;
        }
    }
    ContenidoPortapapeles c;
    if (anticipado && portapapeles_.cambios() == leido_en) {
        c = std::move(*anticipado);
    } else if (auto leido = portapapeles_.guardar()) {
        c = std::move(leido.valor());
    }
    if (!c.omitidos.empty() && registrar_) {
        std::string lista;
        for (const auto& o : c.omitidos) lista += (lista.empty() ? "" : ", ") + o;
        registrar_("[atajo] del portapapeles no se guarda: " + lista);
    }
    return c;
}

Resultado<bool> Insercion::pegar_texto(const std::string& texto) {
    if (recortar_espacios(texto).empty()) return false;
    ContenidoPortapapeles guardado = desplazado();
    const Destino destino = destino_pegado();
    const ClaseTexto clase = destino.contrasena ? ClaseTexto::Secreto : ClaseTexto::Corriente;
    if (auto e = portapapeles_.escribir(texto, clase); !e) {
        // What the user had goes back through a restore: the clipboard may hold our earlier text (a
        // restore taken over) or nothing (a write refused after the clipboard was emptied). A restore
        // acts only while the clipboard is still ours, so a copy that another program made stays.
        if (!guardado.vacio())
            portapapeles_.restaurar_tras_pegado(portapapeles_.entregas(), std::move(guardado), ESPERA_PORTAPAPELES_MS);
        return e.fallo();
    }

    std::span<const PulsacionSintetica> teclas;
    switch (destino.forma) {
        case FormaPegado::CtrlV: teclas = CTRL_V; break;
        // Terminals take Ctrl+V as a control character; they paste with Ctrl+Shift+V.
        case FormaPegado::CtrlMayusV: teclas = CTRL_MAYUS_V; break;
        // xterm's Shift+Insert pastes the PRIMARY selection, so the text is offered there as well.
        case FormaPegado::MayusInsert:
            (void)portapapeles_.escribir_seleccion(texto);
            teclas = MAYUS_INSERT;
            break;
    }
    // Only what is taken after the keys counts: a clipboard manager takes every new text at once.
    const std::uint64_t antes = portapapeles_.entregas();
    const int enviadas = entrada_.enviar(teclas);
    if (enviadas != static_cast<int>(teclas.size())) return true;
    // The displaced content goes back once the target is done with ours, without holding up the caller.
    portapapeles_.restaurar_tras_pegado(antes, std::move(guardado), ESPERA_PORTAPAPELES_MS);
    return false;
}

Hecho Insercion::copiar_al_portapapeles(const std::string& texto) { return portapapeles_.escribir(texto); }

Resultado<std::string> Insercion::copiar_seleccion() {
    if (portapapeles_.hay_seleccion_aparte()) {
        // The selection is read where the system keeps it: nothing is injected and the clipboard stays.
        auto s = portapapeles_.leer_seleccion_primaria();
        if (!s || recortar_espacios(s.valor()).empty()) return fallo("no había nada seleccionado");
        return s.valor();
    }
    // The selection is copied out through the clipboard, which then gets back what it held.
    ContenidoPortapapeles guardado = desplazado();
    (void)portapapeles_.escribir("", ClaseTexto::Corriente);
    (void)entrada_.enviar(SOLTAR_COMBINACION);
    std::this_thread::sleep_for(std::chrono::milliseconds(ESPERA_TECLAS_MS));
    (void)entrada_.enviar(CTRL_C);
    std::this_thread::sleep_for(std::chrono::milliseconds(ESPERA_PORTAPAPELES_MS));
    auto leido = portapapeles_.leer();
    const std::string texto = leido ? leido.valor() : std::string();
    // Without a saved content the clipboard keeps what the copy put there.
    if (!guardado.vacio()) (void)portapapeles_.reponer(guardado);
    if (recortar_espacios(texto).empty()) return fallo("no había nada seleccionado");
    return texto;
}

std::optional<std::string> Insercion::leer_campo_enfocado() { return leer_campo_y_lugar().texto; }

LecturaCampo Insercion::leer_campo_y_lugar() {
    LecturaCampo l;
    const DatosPrimerPlano pp = primer_plano();
    if (pp.ventana) l.lugar.ventana = pp.ventana;
    auto d = campo_.consultar(true, LIMITE_TEXTO_CAMPO);
    if (!d) {
        if (terminal_sin_accesibilidad(pp.clase) || terminal_sin_accesibilidad(pp.instancia)) {
            l.lugar.terminal_sin_accesibilidad = pp.clase.empty() ? pp.instancia : pp.clase;
            l.detalle = "terminal sin accesibilidad (" + *l.lugar.terminal_sin_accesibilidad + ")";
        } else {
            l.detalle = "sin elemento enfocado";
        }
        return l;
    }
    l.lugar.elemento = d->identidad;
    l.detalle = describir_campo(*d);
    if (d->tipo == TipoCampo::Contrasena) {
        l.detalle += ", contraseña";
    } else if (!d->interfaz_texto) {
        l.detalle += ", sin texto accesible";
    } else if (!d->texto) {
        l.detalle += ", texto no leído";
    } else {
        l.legible = true;
        if (d->texto->empty()) l.detalle += ", vacío";
        else l.texto = std::move(d->texto);
    }
    return l;
}
