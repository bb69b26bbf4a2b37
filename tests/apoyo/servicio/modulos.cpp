#include "apoyo/servicio/modulos.hpp"

std::vector<ModuloServicio> modulos_servicio() { return {modulo_autenticacion, modulo_cuenta}; }
