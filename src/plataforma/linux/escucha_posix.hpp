#pragma once

#include "plataforma/escucha.hpp"

// The limits of the POSIX loopback listener; `crear_red_local` uses the defaults, tests smaller ones.
struct LimitesEscucha {
    std::size_t linea_maxima = 8192;               // bytes of the first line, its line feed included
    std::chrono::milliseconds por_conexion{2000};  // from the accept to the end of the first line
    std::chrono::milliseconds drenaje{500};        // after the answer, for what the browser still sends
    std::size_t conexiones_maximas = 256;          // beyond this the oldest unanswered one is closed
};

std::unique_ptr<RedLocal> crear_red_local(const LimitesEscucha& limites);
