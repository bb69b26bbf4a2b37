#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace detalle {

// A 32-bit icon from straight RGBA rows, top to bottom, `lado` pixels square; null when the bytes are
// too few. The caller destroys it (DestroyIcon).
HICON icono_de_rgba(std::span<const std::uint8_t> rgba, int lado);

// The program's own icon, the executable's first icon group (resource 1), at `lado` pixels; null in an
// executable without it (the tests'). The caller destroys it (DestroyIcon).
HICON icono_del_programa(int lado);

}  // namespace detalle
