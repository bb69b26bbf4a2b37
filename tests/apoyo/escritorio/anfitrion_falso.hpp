#pragma once

#include "plataforma/escritorio.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A recording web host for tests on any platform: windows without a display, pages played by the
// test. The thread that builds it is the UI thread. Posted tasks run only when the test lets them
// (correr_pendientes, esperar), and timed ones on a clock of the host's own (avanzar), so every
// run takes the same order.
namespace pruebas {

// The reply a page got for one message: set once the bridge has answered.
struct Contestacion {
    bool llegada = false;
    bool bien = false;
    std::string texto;  // the reply's JSON text, or the rejection's message
};

class AnfitrionFalso;

class VentanaFalsa final : public VentanaNativa {
public:
    VentanaFalsa(AnfitrionFalso& anfitrion, const OpcionesVentana& opciones, ReceptorVentana& receptor);
    ~VentanaFalsa() override;

    const OpcionesVentana& opciones() const { return opciones_; }
    // Window operations as they were called: "mostrar", "ocultar", "minimizar", "mover 10 20", ...
    const std::vector<std::string>& operaciones() const { return operaciones_; }
    // Messages the page took through its receiver, in order.
    const std::vector<std::string>& entregados() const { return entregados_; }

    // The page loads: it starts loading, its script defines its receiver (unless `con_receptor` is
    // false: the script is still running), and it ends loading.
    void cargar(bool con_receptor = true);
    // The page starts loading again and has no receiver until cargar().
    void empezar_carga();
    // Whether the page's script has defined its receiver (a page that is loading has not).
    void poner_receptor(bool si) { con_receptor_ = si; }
    // The page sends a message of the bridge, from `origen` (its own address when empty). The
    // answer arrives in the returned record once the host's tasks have run.
    std::shared_ptr<Contestacion> enviar(const std::string& texto, const std::string& origen = "");
    bool navegar(const std::string& direccion, bool ventana_nueva) {
        return receptor_.al_navegar(direccion, ventana_nueva);
    }
    void pedir_cierre() { receptor_.al_pedir_cierre(); }

    void mostrar() override;
    void presentar() override;
    void ocultar() override;
    bool visible() const override { return visible_; }
    void minimizar() override { operaciones_.push_back("minimizar"); }
    void alternar_maximizado() override { operaciones_.push_back("maximizar"); }
    void iniciar_arrastre() override { operaciones_.push_back("arrastrar"); }
    void poner_encima() override { operaciones_.push_back("encima"); }
    void poner_en_barra_tareas(bool si) override { operaciones_.push_back(si ? "barra si" : "barra no"); }
    std::optional<Monitor> monitor() const override { return Monitor{0, 0, 1920, 1080, 1.0}; }
    Hecho mover(int x, int y) override;
    std::optional<Geometria> geometria() const override;
    void entregar(const std::string& mensaje, std::function<void(bool entregado)> hecho) override;
    std::string direccion() const override { return direccion_; }

private:
    AnfitrionFalso& anfitrion_;
    OpcionesVentana opciones_;
    ReceptorVentana& receptor_;
    std::string direccion_;  // empty until the page first loads
    bool visible_ = false;
    bool con_receptor_ = false;
    int x_ = 0, y_ = 0;
    std::vector<std::string> operaciones_;
    std::vector<std::string> entregados_;
};

class AnfitrionFalso final : public AnfitrionWeb {
public:
    AnfitrionFalso();
    ~AnfitrionFalso() override;

    std::string origen() const override { return "sibra://app"; }
    void servir_recursos(ProveedorRecursos proveedor) override { proveedor_ = std::move(proveedor); }
    Resultado<std::unique_ptr<VentanaNativa>> crear_ventana(const OpcionesVentana& opciones,
                                                            ReceptorVentana& receptor) override;
    void publicar(std::function<void()> tarea) override;
    void publicar_tras(int ms, std::function<void()> tarea) override;
    bool en_hilo_ui() const override { return std::this_thread::get_id() == hilo_ui_; }
    // Runs tasks as they come until salir().
    void correr() override;
    void salir() override;

    // UI thread. Runs the posted tasks (those posted meanwhile too) until none is left; how many ran.
    std::size_t correr_pendientes();
    // UI thread. Moves the host's clock on by `ms` and runs what falls due, in time order.
    void avanzar(int ms);
    // UI thread. Runs posted tasks as they come (from workers too) until `condicion` holds, or
    // `ms` of real time passed without it.
    bool esperar(const std::function<bool()>& condicion, int ms = 10000);

    // The windows made so far, oldest first; null for a label that none has.
    VentanaFalsa* ventana(const std::string& etiqueta) const;
    std::optional<RecursoServido> pedir(const std::string& ruta) const;

private:
    friend class VentanaFalsa;
    void olvidar(VentanaFalsa* ventana);

    std::thread::id hilo_ui_;
    ProveedorRecursos proveedor_;
    std::vector<VentanaFalsa*> ventanas_;

    std::mutex candado_;
    std::condition_variable hay_tarea_;
    std::deque<std::function<void()>> tareas_;
    bool salir_ = false;

    struct Temporizada {
        long long cuando;
        long long orden;
        std::function<void()> tarea;
    };
    std::vector<Temporizada> temporizadas_;
    long long reloj_ms_ = 0;
    long long siguiente_ = 0;
};

}  // namespace pruebas
