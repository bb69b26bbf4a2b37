#include "marco/configuracion.hpp"

#include <algorithm>

namespace marco {

bool ConfiguracionApp::permite(std::string_view etiqueta, std::string_view permiso) const {
    const bool del_conjunto = permiso == PERMISO_EVENTOS;
    for (const auto& c : permisos) {
        if (std::find(c.ventanas.begin(), c.ventanas.end(), etiqueta) == c.ventanas.end()) continue;
        for (const auto& p : c.permisos)
            if (p == permiso || (del_conjunto && p == PERMISO_PREDETERMINADO)) return true;
    }
    return false;
}

const DefinicionVentana* ConfiguracionApp::ventana(std::string_view etiqueta) const {
    for (const auto& v : ventanas)
        if (v.etiqueta == etiqueta) return &v;
    return nullptr;
}

}  // namespace marco
