#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "plataforma/icono_bandeja.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Autoarranque;
struct Dictado;

inline constexpr std::size_t RECIENTES_BANDEJA = 3;
inline constexpr std::size_t LARGO_ETIQUETA_RECIENTE = 46;

// What the tray menu reads and does.
struct ServiciosBandeja {
    std::shared_ptr<Autoarranque> autoarranque;
    // The texts of the newest dictations, newest first; empty on any failure. Read at every call.
    std::function<std::vector<std::string>(std::size_t limite)> recientes;
    // Puts a text on the clipboard; failures are dropped.
    std::function<void(const std::string&)> copiar;
    std::function<Hecho(const json& parche)> guardar_ajustes;
    std::function<void()> mostrar_principal;
    std::function<void()> salir;
};

// The tray's menu and its handler. The icon is attached once it exists (setup builds the first menu
// before the icon).
class Bandeja {
public:
    explicit Bandeja(ServiciosBandeja servicios);

    // The whole menu as it should be now: start-with-system state and recent dictations read afresh.
    std::vector<EntradaMenu> menu_bandeja() const;
    // UI thread: the menu-event handler.
    void al_elegir(const std::string& id);
    // Any thread: rebuilds the menu and sets it on the icon (nothing when there is no icon yet); returns
    // once the icon has it.
    void refrescar();
    void copiar_reciente(std::uint64_t indice);
    void alternar_arranque();

    void poner_icono(std::unique_ptr<IconoBandeja> icono);
    // For tests: the icon, or null.
    IconoBandeja* icono();

private:
    ServiciosBandeja servicios_;
    std::mutex mutex_;
    std::unique_ptr<IconoBandeja> icono_;
};

// The texts of the `limite` newest rows of the history database, newest first, through a connection of
// its own; empty when there is no database or it cannot be read. Any thread.
std::vector<std::string> dictados_recientes(std::size_t limite = RECIENTES_BANDEJA);
std::vector<std::string> textos_de_filas(const std::vector<Dictado>& filas);

// The label of a recent dictation: the text whole up to 46 characters, else its first 45 and "…".
std::string etiqueta_reciente(const std::string& texto);
// The index in an id "rec-N": an unsigned 64-bit decimal with one optional leading "+"; 0 for anything else.
std::uint64_t indice_de_reciente(const std::string& resto);
