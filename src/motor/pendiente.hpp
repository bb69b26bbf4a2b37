#pragma once

#include "motor/tipos.hpp"

#include <cstdint>
#include <string_view>

// Each request's recording on disk from the start of its request until it succeeds. The newest
// recording sent and, once requests have ended, the newest failure are at dictado-pendiente.wav; an
// older recording that was there moves aside to the first free dictado-pendiente-N.wav instead of being
// overwritten. Callable from any thread (the request threads); one process-wide lock orders them.

inline constexpr std::string_view ARCHIVO_PENDIENTE = "dictado-pendiente.wav";

// One request's recording; 0 when none was saved.
using PendienteId = std::uint64_t;

// Saves the recording at dictado-pendiente.wav, moving what is there aside. A write that fails is
// reported (`informar`) and gives 0; the dictation goes on without it. Without a per-user folder: 0.
PendienteId guardar_pendiente(const BytesWav& wav);

// The request succeeded: its own recording is deleted, wherever it now is.
void borrar_pendiente(PendienteId id);

// The request failed: its recording becomes the newest failure at dictado-pendiente.wav, and what is there
// moves aside. When a move fails the recording stays under the name it has.
void conservar_pendiente(PendienteId id);
