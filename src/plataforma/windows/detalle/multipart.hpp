#pragma once

#include "plataforma/http.hpp"

#include <string>
#include <vector>

namespace detalle {

// A multipart/form-data body of `partes` with `frontera` as its boundary, which must not occur in any
// part. Names and file names are quoted with '"', CR and LF percent-encoded, as browsers do.
std::string cuerpo_multipart(const std::vector<ParteFormulario>& partes, const std::string& frontera);

}  // namespace detalle
