#pragma once

#include "comun/resultado.hpp"
#include "motor/puertos.hpp"
#include "plataforma/escritorio.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace marco {
class Aplicacion;
class Ventana;
struct DefinicionVentana;
}  // namespace marco

// The three pop-up windows: created hidden, frameless, transparent, always on top, without taskbar
// entry, and never activated, so the program being dictated into keeps the focus.

enum class Emergente { Isla, Rescate, Correccion };

marco::DefinicionVentana definicion_emergente(Emergente cual);

// Top-left corner in physical pixels on `monitor`: centred horizontally, `isla` against the top
// edge and the other two 96 logical pixels below it. Halves round away from zero; the values
// saturate to 32 bits and a NaN gives 0.
struct PosicionEmergente {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PosicionEmergente&) const = default;
};
PosicionEmergente posicion_emergente(Emergente cual, const Monitor& monitor);
std::int32_t a_entero_saturado(double valor);

// UI thread. The window, or the framework's error.
Resultado<marco::Ventana*> crear_ventana_isla(marco::Aplicacion& app);
Resultado<marco::Ventana*> crear_ventana_rescate(marco::Aplicacion& app);
Resultado<marco::Ventana*> crear_ventana_correccion(marco::Aplicacion& app);

// UI thread. Places the window on the monitor that holds it (nothing when it has none).
Hecho colocar_rescate(marco::Ventana& ventana);
Hecho colocar_correccion(marco::Ventana& ventana);

// Any thread; handed to the UI thread in the order of the calls.
void poner_encima(marco::Ventana& ventana);
// Place, show, raise, then tell the page what to show (failures ignored). Any thread.
void mostrar_rescate(marco::Aplicacion& app, marco::Ventana& ventana, const std::string& texto);
void mostrar_correccion(marco::Aplicacion& app, marco::Ventana& ventana, const std::string& palabra);
// Brings the main window "main" forward (nothing when there is none); its taskbar entry follows the setting
// `barra_tareas` as it stands now, so a change in the settings view holds from the next showing on. The
// one way up for the tray, a second launch and the engine. Any thread.
void mostrar_principal(marco::Aplicacion& app);

// The engine's view of one pop-up window.
class VentanaEmergente final : public PuertoVentana {
public:
    VentanaEmergente(marco::Aplicacion& app, marco::Ventana& ventana) : app_(app), ventana_(ventana) {}
    Hecho mostrar() override;
    Hecho ocultar() override;
    Resultado<bool> visible() override;
    void poner_encima() override;
    marco::Ventana& ventana() { return ventana_; }

private:
    marco::Aplicacion& app_;
    marco::Ventana& ventana_;
};

// The engine's application handle over the framework. The tray refresh and the restart belong to
// the shell, which hands them in.
class AplicacionEscritorio final : public PuertoAplicacion {
public:
    AplicacionEscritorio(marco::Aplicacion& app, std::function<void()> refrescar_bandeja,
                         std::function<void()> reiniciar)
        : app_(app), refrescar_bandeja_(std::move(refrescar_bandeja)), reiniciar_(std::move(reiniciar)) {}
    Hecho emitir(const std::string& evento, const std::string& carga_json) override;
    void mostrar_rescate(PuertoVentana& ventana_rescate, const std::string& texto) override;
    void mostrar_correccion(PuertoVentana& ventana_correccion, const std::string& palabra) override;
    Resultado<bool> principal_visible() override;
    void mostrar_principal() override;
    void refrescar_bandeja() override;
    void reiniciar() override;

private:
    marco::Aplicacion& app_;
    std::function<void()> refrescar_bandeja_;
    std::function<void()> reiniciar_;
};
