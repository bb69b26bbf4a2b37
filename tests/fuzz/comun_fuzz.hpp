#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Takes fixed-size values off the front of a fuzz input; what is left is the body.
class Entrada {
public:
    Entrada(const std::uint8_t* datos, std::size_t largo) : resto_(reinterpret_cast<const char*>(datos), largo) {}

    template <typename T>
    T valor() {
        T v{};
        const std::size_t n = std::min(sizeof v, resto_.size());
        std::memcpy(&v, resto_.data(), n);
        resto_.remove_prefix(n);
        return v;
    }
    // Up to the first NUL byte (or the end), which is consumed.
    std::string pieza() {
        const std::size_t fin = resto_.find('\0');
        std::string r(resto_.substr(0, fin));
        resto_.remove_prefix(fin == std::string_view::npos ? resto_.size() : fin + 1);
        return r;
    }
    std::string resto() const { return std::string(resto_); }

private:
    std::string_view resto_;
};
