#include "apoyo/servicio/modulos.hpp"

#include "apoyo/servicio/descargas.hpp"
#include "apoyo/servicio/dictado.hpp"

std::vector<ModuloServicio> modulos_servicio() {
    return {modulo_autenticacion, modulo_cuenta, modulo_dictado, modulo_descargas};
}
