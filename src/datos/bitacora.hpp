#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The plain-text log bitacora.log in the per-user folder: one line per call,
// "YYYY-MM-DD HH:MM:SS.mmm message\n" in local time. Lines carry no level; by convention each message
// starts with a bracketed tag naming the activity ("[arranque] ...", "[atajo] ...").

inline constexpr std::uintmax_t LIMITE_BITACORA = 524288;

std::optional<std::filesystem::path> ruta_bitacora();

// Appends one line. Callable from any thread; calls are serialised by one process-wide lock, so lines
// never interleave. Never fails and never throws: every problem (no folder, no access, full disk) is
// swallowed. Before appending, a file larger than LIMITE_BITACORA is cut to what follows the first line
// break at or after its middle (or to its second half when no break follows).
void registrar(std::string_view mensaje) noexcept;

// The same, and whether the line reached the file.
bool registrar_comprobado(std::string_view mensaje) noexcept;

// For a write that was lost (the pending recording, a history row): the log, or the standard error
// stream when the log cannot take the line either.
void registrar_o_avisar(std::string_view mensaje) noexcept;

// The line as written, without the line feed: local time with milliseconds, a blank, the message.
std::string linea_bitacora(std::chrono::system_clock::time_point instante, std::string_view mensaje);

// For tests: the clock the log reads (nullptr restores the system clock). Not meant to be switched while
// other threads log.
using RelojBitacora = std::chrono::system_clock::time_point (*)();
void fijar_reloj_bitacora(RelojBitacora reloj);
