#pragma once

#include <string>
#include <string_view>

// Test vectors are written in hexadecimal.
inline std::string hex(const std::string& b) {
    std::string s;
    for (const unsigned char c : b) {
        s += "0123456789abcdef"[c >> 4];
        s += "0123456789abcdef"[c & 15];
    }
    return s;
}

inline std::string bytes(std::string_view hex) {
    std::string b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        b += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return b;
}
