#pragma once

#include "comun/resultado.hpp"

#include <string>
#include <string_view>

class Firmas;

// Checks a detached minisign signature of a file with a minisign public key: the key id, the signature
// of the file (the prehashed "ED" form signs its BLAKE2b-512 digest, the legacy "Ed" form the bytes
// themselves) and the global signature over the signature and its trusted comment.
//
// `clave`: the public-key file, as text or as the Base64 of that text (a comment line and the key line).
// `firma`: the signature file (four lines), as text or as the Base64 of that text.
// Success only when every check passed; the error says which one did not.
Hecho verificar_minisign(Firmas& firmas, std::string_view clave, std::string_view firma, std::string_view contenido);
