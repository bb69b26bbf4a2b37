#pragma once

#include "motor/motor.hpp"
#include "plataforma/sonido.hpp"
#include "plataforma/version_webview.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Recording fakes of everything the engine drives. Each writes what it was asked to do, in order, into
// one shared journal, so a test can read the whole road of a dictation as a list of lines.
struct Diario {
    std::vector<std::string> lineas;
    std::vector<std::uint64_t> momentos;  // the clock at each line, when `reloj` is set
    const std::uint64_t* reloj = nullptr;
    void anotar(std::string linea) {
        lineas.push_back(std::move(linea));
        if (reloj) momentos.push_back(*reloj);
    }
    // The lines that start with `prefijo`, without it.
    std::vector<std::string> con(const std::string& prefijo) const;
    void limpiar() {
        lineas.clear();
        momentos.clear();
    }
};

class RelojFalso final : public PuertoReloj {
public:
    std::uint64_t ahora = 1000;
    std::uint64_t ahora_ms() override { return ahora; }
    void dormir_ms(std::uint64_t ms) override { ahora += ms; }
    // With `saltar` a wait never blocks. A key event waiting ends it at once; otherwise the clock moves
    // to the first of `sucesos` due by the wait's end, which happens then (a key it sends is the event,
    // another message wakes the wait), or else to the wait's end. `ritmo`, when set, replaces the end the
    // engine asked for by a fixed wait: the turn of a fixed pace.
    Recibido<EventoAtajo> esperar_evento(Receptor<EventoAtajo>& eventos, std::uint64_t hasta) override;
    bool saltar = false;
    std::optional<std::uint64_t> ritmo;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> sucesos;  // in time order
    std::size_t esperas = 0;                                              // waits that found nothing waiting
};

class GrabadoraFalsa final : public PuertoGrabadora {
public:
    explicit GrabadoraFalsa(Diario& d) : diario(d) {}
    Hecho iniciar_grabacion() override;
    Resultado<BytesWav> detener_grabacion() override;
    void cancelar_grabacion() override;
    float duracion_grabacion() override { return duracion; }

    Diario& diario;
    float duracion = 0;
    std::optional<std::string> error_inicio;
    std::optional<std::string> error_parada;
    std::size_t muestras = 1600;  // what a stop yields
};

class ProgramaFalso final : public PuertoPrograma {
public:
    ContextoPrograma ventana_activa() override { return programa; }
    Tono tono_de_programa(const ContextoPrograma& p) override { return p.programa == "slack" ? "CASUAL" : "MEDIO"; }
    bool ventana_propia() override { return propia; }
    ContextoPrograma programa{"editor.exe", "Notas", "/usr/bin/editor"};
    bool propia = false;  // one of the program's own windows has the focus
};

class InsercionFalsa final : public PuertoInsercion {
public:
    explicit InsercionFalsa(Diario& d) : diario(d) {}
    EstadoCaja detectar_caja() override {
        ++detecciones;
        if (al_detectar) std::exchange(al_detectar, nullptr)();
        return caja;
    }
    Resultado<bool> pegar_texto(const std::string& texto) override;
    void anticipar_guardado() override { ++anticipos; }
    bool combinacion_abajo() override { return abajo; }
    Hecho copiar_al_portapapeles(const std::string& texto) override;
    Resultado<std::string> copiar_seleccion() override;

    Diario& diario;
    EstadoCaja caja = EstadoCaja::HayCaja;
    std::optional<std::string> error_pegado;
    bool teclas_perdidas = false;
    std::optional<std::string> seleccion;  // none: nothing selected
    int anticipos = 0;                     // calls of anticipar_guardado
    int detecciones = 0;
    bool abajo = false;                 // the system has left Ctrl or left Alt down
    std::function<void()> al_detectar;  // once, while the field is looked up
};

class HilosFalsos final : public PuertoHilos {
public:
    explicit HilosFalsos(Diario& d) : diario(d) {}
    Hecho lanzar_dictado(Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras,
                         Tono tono) override;
    Hecho lanzar_verificacion(Emisor<std::string> emisor, std::string texto) override;
    Hecho lanzar_vigilante(std::string texto, Emisor<PropuestaCorreccion> emisor) override;

    struct Peticion {
        Emisor<ResultadoDictado> emisor;
        BytesWav wav;
        std::vector<std::string> palabras;
        Tono tono;
    };
    Diario& diario;
    std::deque<Peticion> peticiones;
    std::vector<Emisor<std::string>> verificaciones;
    std::vector<Emisor<PropuestaCorreccion>> vigilantes;
    bool fallar = false;
};

class HistorialFalso final : public PuertoHistorial {
public:
    explicit HistorialFalso(Diario& d) : diario(d) {}
    Resultado<std::vector<std::string>> listar_palabras() override;
    Resultado<bool> anadir_palabra(const std::string& palabra) override;
    Hecho guardar_dictado(const std::string& texto, std::int64_t palabras, const ContextoPrograma& p) override;

    Diario& diario;
    std::vector<std::string> palabras;
    std::optional<std::string> error;  // every call fails with it
};

class DatosFalsos final : public PuertoDatos {
public:
    explicit DatosFalsos(Diario& d) : diario(d) {}
    std::unique_ptr<PuertoHistorial> abrir_historial() override;
    bool sonidos_activos() override { return sonidos; }
    bool proponer_palabras() override { return proponer; }

    Diario& diario;
    bool hay_base = true;
    bool sonidos = true;
    bool proponer = false;
    HistorialFalso* historial = nullptr;  // the one handed out, owned by the engine
};

class VentanaFalsa final : public PuertoVentana {
public:
    VentanaFalsa(Diario& d, std::string n) : diario(d), nombre(std::move(n)) {}
    Hecho mostrar() override;
    Hecho ocultar() override;
    Resultado<bool> visible() override { return visible_; }
    void poner_encima() override { diario.anotar(nombre + " encima"); }

    Diario& diario;
    std::string nombre;
    bool visible_ = false;
};

class AplicacionFalsa final : public PuertoAplicacion {
public:
    explicit AplicacionFalsa(Diario& d) : diario(d) {}
    Hecho emitir(const std::string& evento, const std::string& carga_json) override;
    void mostrar_rescate(PuertoVentana& ventana, const std::string& texto) override;
    void mostrar_correccion(PuertoVentana& ventana, const std::string& palabra) override;
    Resultado<bool> principal_visible() override { return principal; }
    void mostrar_principal() override { diario.anotar("principal"); }
    void refrescar_bandeja() override { diario.anotar("bandeja"); }
    void reiniciar() override { diario.anotar("reiniciar"); }

    Diario& diario;
    bool principal = false;
    std::vector<std::string> cargas;  // raw payloads of sibra://estado
};

class ReproductorFalso final : public ReproductorSonido {
public:
    explicit ReproductorFalso(Diario& d) : diario(d) {}
    void reproducir(std::span<const std::uint8_t> wav) override;
    Diario& diario;
};

class VersionFalsa final : public VersionWebview {
public:
    std::optional<std::string> version_webview() override {
        ++lecturas;
        return version;
    }
    std::optional<std::string> version = "2.48.3";
    int lecturas = 0;
};

// An engine on fakes and a fake clock, driven one turn at a time. Turns never wait, unless `espera` says
// how long a turn may wait for a key event (none: as long as the engine wants).
class BancoMotor {
public:
    explicit BancoMotor(bool saludar = false,
                        std::optional<std::chrono::milliseconds> espera = std::chrono::milliseconds(0));
    void arrancar();
    // Sends a key event (stamped with the clock) and runs one turn.
    void tecla(EventoAtajo::Tipo tipo);
    // Advances the clock and runs one turn with no key event.
    void pasar(std::uint64_t ms);
    void turno();
    void boton(EventoAtajo::Tipo tipo) { escuchas.botones.enviar({tipo}); }
    // Answers the oldest request in flight.
    void responder(ResultadoDictado resultado);
    EstadoMotor const& estado() const { return motor->estado(); }

    Diario diario;
    std::shared_ptr<RelojFalso> reloj = std::make_shared<RelojFalso>();
    GrabadoraFalsa* grabadora;
    std::shared_ptr<ProgramaFalso> programa = std::make_shared<ProgramaFalso>();
    std::shared_ptr<InsercionFalsa> insercion = std::make_shared<InsercionFalsa>(diario);
    std::shared_ptr<HilosFalsos> hilos = std::make_shared<HilosFalsos>(diario);
    std::shared_ptr<DatosFalsos> datos = std::make_shared<DatosFalsos>(diario);
    std::shared_ptr<ReproductorFalso> sonidos = std::make_shared<ReproductorFalso>(diario);
    std::shared_ptr<VersionFalsa> webview = std::make_shared<VersionFalsa>();
    std::shared_ptr<VentanaFalsa> isla = std::make_shared<VentanaFalsa>(diario, "isla");
    std::shared_ptr<VentanaFalsa> rescate = std::make_shared<VentanaFalsa>(diario, "rescate");
    std::shared_ptr<VentanaFalsa> correccion = std::make_shared<VentanaFalsa>(diario, "correccion");
    std::shared_ptr<AplicacionFalsa> app = std::make_shared<AplicacionFalsa>(diario);
    Emisor<EventoAtajo> teclado;
    EmisoresEscuchas escuchas;
    Emisor<std::string> rescates;
    Emisor<PropuestaCorreccion> propuestas;
    std::unique_ptr<Motor> motor;
    bool vivo = true;  // false once a turn said the engine ends
};
