#pragma once

#include <string>
#include <utility>
#include <variant>

// Errors are values: a Resultado holds either the value or the Spanish message text of the failure.
// Library errors are turned into their display text before they get here.

struct Fallo {
    std::string mensaje;
};

inline Fallo fallo(std::string mensaje) { return Fallo{std::move(mensaje)}; }

template <typename T>
class [[nodiscard]] Resultado {
public:
    Resultado(T valor) : dato_(std::in_place_index<0>, std::move(valor)) {}
    Resultado(Fallo f) : dato_(std::in_place_index<1>, std::move(f.mensaje)) {}

    bool ok() const { return dato_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& valor() & { return std::get<0>(dato_); }
    const T& valor() const& { return std::get<0>(dato_); }
    T&& valor() && { return std::get<0>(std::move(dato_)); }
    T* operator->() { return &valor(); }
    const T* operator->() const { return &valor(); }
    T& operator*() & { return valor(); }
    const T& operator*() const& { return valor(); }

    const std::string& error() const { return std::get<1>(dato_); }
    // The failure as is, to hand up unchanged: `if (!r) return r.fallo();`
    Fallo fallo() const { return Fallo{error()}; }

    T valor_o(T alternativa) const& { return ok() ? valor() : std::move(alternativa); }

private:
    std::variant<T, std::string> dato_;
};

template <>
class [[nodiscard]] Resultado<void> {
public:
    Resultado() = default;
    Resultado(Fallo f) : error_(std::move(f.mensaje)), fallido_(true) {}

    bool ok() const { return !fallido_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    Fallo fallo() const { return Fallo{error_}; }

private:
    std::string error_;
    bool fallido_ = false;
};

using Hecho = Resultado<void>;
