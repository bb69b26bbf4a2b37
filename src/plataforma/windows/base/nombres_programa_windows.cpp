#include "plataforma/nombres_programa.hpp"

// Windows programs carry the names the tone table knows.
std::optional<std::string> nombre_de_tabla_tono(std::string_view) { return std::nullopt; }
