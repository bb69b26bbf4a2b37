#pragma once

#include "comun/resultado.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The tray icon and its menu. The menu is plain data: each rebuild hands the whole list of entries.
struct EntradaMenu {
    enum class Tipo { Elemento, Casilla, Separador };
    Tipo tipo = Tipo::Elemento;
    std::string id;
    std::string texto;  // shown as is: no mnemonics, line breaks kept
    bool activa = true;
    bool marcada = false;  // Casilla only
    bool operator==(const EntradaMenu&) const = default;
};

class IconoBandeja {
public:
    virtual ~IconoBandeja() = default;
    // Replaces the whole menu. Any thread: from another thread it waits until the UI thread has done it.
    virtual Hecho poner_menu(const std::vector<EntradaMenu>& menu) = 0;
};

struct OpcionesBandeja {
    std::string id;
    std::string titulo;                    // the tooltip
    std::vector<std::uint8_t> icono_rgba;  // square, 8 bits per channel, rows top to bottom
    int icono_lado = 0;
};
