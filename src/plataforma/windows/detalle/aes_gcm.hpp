#pragma once

#include "comun/resultado.hpp"

#include <optional>
#include <string>
#include <string_view>

// AES-256-GCM through BCrypt. Any thread.
namespace detalle {

inline constexpr std::size_t AES_GCM_CLAVE = 32;
inline constexpr std::size_t AES_GCM_NONCE = 12;
inline constexpr std::size_t AES_GCM_ETIQUETA = 16;

// The cipher text followed by its 16-byte tag. The nonce must never repeat under one key.
Resultado<std::string> cifrar_aes_gcm(std::string_view clave, std::string_view nonce, std::string_view claro);
// nullopt when the tag does not match (altered text, tag, nonce or key) or the sizes are wrong.
std::optional<std::string> descifrar_aes_gcm(std::string_view clave, std::string_view nonce,
                                             std::string_view cifrado_y_etiqueta);

}  // namespace detalle
