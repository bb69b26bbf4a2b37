#pragma once

#include "comun/resultado.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reading and replacing the program's own small files (settings, session, pending recording) so that a
// reader never stands in the way of a writer: on Windows a file held open without FILE_SHARE_DELETE
// cannot be renamed over, and a reader thread made saves fail. Any thread.

// The whole of a regular file of at most `limite` bytes, opened so that the file can be replaced or
// deleted while it is read. Absent for anything else: no file, a folder or another kind of file in its
// place, no access, a read error, a larger file. Never throws.
std::optional<std::string> leer_archivo(const std::filesystem::path& archivo, std::uintmax_t limite) noexcept;

// Writes `contenido` whole over `archivo` through `archivo` + ".tmp": the new bytes are flushed to disk
// before they take the name, and the folder after, so a crash leaves the old file or the new one, never
// a part. The file is private to the user. A replacement refused because another program holds the file
// is tried again for up to 2 s. Errors: the system's text; the temporary file is then removed.
Hecho reemplazar_archivo(const std::filesystem::path& archivo, std::string_view contenido);

// Adds `contenido` at the end of `archivo`, which is made private to the user when it is created.
// Opened so that other openers may read, write, rename and delete the file meanwhile, and closed before
// this returns. Only a regular file is written. Errors: the system's text.
Hecho anadir_a_archivo(const std::filesystem::path& archivo, std::string_view contenido);

// Gives `archivo` the name `destino` in the same folder, which must not be taken (callers that race
// choose the name under a lock of their own). Another program holding the file is waited for as a
// replacement waits. Errors: the system's text.
Hecho apartar_archivo(const std::filesystem::path& archivo, const std::filesystem::path& destino);
