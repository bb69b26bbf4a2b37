#include "motor/insercion.hpp"

#include <array>
#include <thread>

#include "comun/unicode.hpp"

namespace {

constexpr auto VIGENCIA_DETECCION = std::chrono::seconds(2);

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
    case TipoCampo::Contrasena:
        return EstadoCaja::HayCaja;
    case TipoCampo::Otro:
        break;
    }
    return d->interfaz_texto || d->interfaz_edicion ? EstadoCaja::HayCaja : EstadoCaja::NoHayCaja;
}

Insercion::Insercion(Portapapeles& portapapeles, EntradaSintetica& entrada, CampoEnfocado& campo,
                     PrimerPlano* primer_plano)
    : portapapeles_(portapapeles), entrada_(entrada), campo_(campo), primer_plano_(primer_plano) {}

EstadoCaja Insercion::detectar_caja() {
    auto v = ventana();
    auto d = campo_.consultar(false, 0);
    std::lock_guard<std::mutex> g(m_);
    terminal_ = d ? std::optional<bool>(d->tipo == TipoCampo::Terminal) : std::nullopt;
    terminal_visto_ = std::chrono::steady_clock::now();
    lugar_detectado_ = LugarCampo{d ? std::optional<std::string>(d->identidad) : std::nullopt, v};
    return clasificar_campo(d);
}

LugarCampo Insercion::lugar_del_pegado() {
    std::lock_guard<std::mutex> g(m_);
    return lugar_detectado_;
}

std::optional<std::uint64_t> Insercion::ventana() {
    if (!primer_plano_) return std::nullopt;
    std::lock_guard<std::mutex> g(m_primer_plano_);
    if (auto v = primer_plano_->leer().ventana) return v;
    return std::nullopt;
}

bool Insercion::es_terminal() {
    {
        std::lock_guard<std::mutex> g(m_);
        if (terminal_ && std::chrono::steady_clock::now() - terminal_visto_ < VIGENCIA_DETECCION) return *terminal_;
    }
    auto d = campo_.consultar(false, 0);
    return d && d->tipo == TipoCampo::Terminal;
}

Resultado<bool> Insercion::pegar_texto(const std::string& texto) {
    if (recortar_espacios(texto).empty()) return false;
    auto guardado = portapapeles_.leer();
    if (auto e = portapapeles_.escribir(texto); !e) return e.fallo();

    // Terminals take Ctrl+V as a control character; they paste with Ctrl+Shift+V.
    using T = TeclaSintetica;
    static constexpr std::array<PulsacionSintetica, 4> normal = {
        {{T::Control, false}, {T::V, false}, {T::V, true}, {T::Control, true}}};
    static constexpr std::array<PulsacionSintetica, 6> terminal = {{{T::Control, false},
                                                                    {T::Mayusculas, false},
                                                                    {T::V, false},
                                                                    {T::V, true},
                                                                    {T::Mayusculas, true},
                                                                    {T::Control, true}}};
    std::span<const PulsacionSintetica> teclas = es_terminal() ? std::span<const PulsacionSintetica>(terminal)
                                                               : std::span<const PulsacionSintetica>(normal);
    // Only what is taken after the keys counts: a clipboard manager takes every new text at once.
    const std::uint64_t antes = portapapeles_.entregas();
    int enviadas = entrada_.enviar(teclas);
    bool todas = enviadas == static_cast<int>(teclas.size());
    portapapeles_.esperar_entrega(antes, ESPERA_PORTAPAPELES_MS,
                                  todas ? ESPERA_ENTREGA_MAXIMA_MS : ESPERA_PORTAPAPELES_MS);
    if (todas && guardado.ok()) {
        (void)portapapeles_.escribir(guardado.valor());
        return false;
    }
    return !todas;
}

Hecho Insercion::copiar_al_portapapeles(const std::string& texto) { return portapapeles_.escribir(texto); }

Resultado<std::string> Insercion::copiar_seleccion() {
    // The selection is read where the system keeps it: nothing is injected and the clipboard stays.
    auto s = portapapeles_.leer_seleccion_primaria();
    if (!s || recortar_espacios(s.valor()).empty()) return fallo("no había nada seleccionado");
    return s.valor();
}

std::optional<std::string> Insercion::leer_campo_enfocado() { return leer_campo_y_lugar().texto; }

LecturaCampo Insercion::leer_campo_y_lugar() {
    LecturaCampo l;
    l.lugar.ventana = ventana();
    if (auto d = campo_.consultar(true, LIMITE_TEXTO_CAMPO)) {
        l.lugar.elemento = d->identidad;
        if (d->texto && !d->texto->empty()) l.texto = std::move(d->texto);
    }
    return l;
}
