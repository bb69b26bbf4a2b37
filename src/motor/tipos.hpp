#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Types that travel between the engine and the pieces it drives (recorder, request, insertion,
// verification, watcher, listeners). Plain data, no engine code: any module may include this.

// The foreground program when a dictation starts. UTF-8; what cannot be read stays empty.
struct ContextoPrograma {
    std::string programa;  // executable file name
    std::string titulo;    // window title
    std::string ruta;      // full executable path
    bool operator==(const ContextoPrograma&) const = default;
};

enum class CategoriaPrograma { Chat, Correo, Redes, Documentos, Otros };

// "CASUAL", "FORMAL" or "MEDIO".
using Tono = std::string;

// Bytes of a WAV file.
using BytesWav = std::vector<std::uint8_t>;

struct RespuestaDictado {
    std::string texto;
    bool operator==(const RespuestaDictado&) const = default;
};

struct ErrorDictado {
    enum Tipo { SinToken, SinInternet, Tardo, Caducado, AudioEnorme, TranscripcionFallo, Otro };
    Tipo tipo = Otro;
    std::string mensaje;  // only for Otro
    bool operator==(const ErrorDictado&) const = default;
};

using ResultadoDictado = std::variant<RespuestaDictado, ErrorDictado>;

// What the focused element is: a place that takes text, none, or unknown.
enum class EstadoCaja { HayCaja, NoHayCaja, NoSeSabe };

inline std::string_view nombre_estado_caja(EstadoCaja e) {
    switch (e) {
        case EstadoCaja::HayCaja: return "HayCaja";
        case EstadoCaja::NoHayCaja: return "NoHayCaja";
        case EstadoCaja::NoSeSabe: return "NoSeSabe";
    }
    return "NoSeSabe";
}

// A word the user replaced by hand after a paste: as dictated, and as it now stands in the field.
struct PropuestaCorreccion {
    std::string dictada;
    std::string corregida;
    bool operator==(const PropuestaCorreccion&) const = default;
};

// The rescue window's answer.
enum class RespuestaRescate { Copiar, Cerrar };

// The correction window's answer: keep the word shown, or not.
enum class AccionCorreccion { Guardar, Descartar };
struct RespuestaCorreccion {
    AccionCorreccion accion = AccionCorreccion::Descartar;
    std::string palabra;
    bool operator==(const RespuestaCorreccion&) const = default;
};
