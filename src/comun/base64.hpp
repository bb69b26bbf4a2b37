#pragma once

#include <optional>
#include <string>
#include <string_view>

// Standard Base64 (RFC 4648, with padding). Any thread.

std::string a_base64(std::string_view bytes);
// Strict: only the standard alphabet, padding only at the end, a length that is a multiple of four.
// Line breaks and other blanks are not accepted either; nothing when the text is not Base64.
std::optional<std::string> de_base64(std::string_view texto);
