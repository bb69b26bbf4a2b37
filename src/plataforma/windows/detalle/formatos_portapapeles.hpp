#pragma once

#include "plataforma/portapapeles.hpp"

#include <cstddef>
#include <string>

// The clipboard's formats copied out as bytes and put back, for the Windows clipboard's own thread.
// Every function here expects the clipboard open on the calling thread.
namespace detalle {

// Every format held as memory, up to `tope` bytes in all. Formats the system makes from another one
// already kept (the other text encodings, the other device-independent bitmap) and those that are not
// memory (bitmaps, metafiles, palettes, owner-drawn and private handles) are left out and named.
// A format is named as the registered name, or the standard format's decimal number.
ContenidoPortapapeles copiar_formatos(std::size_t tope);

// Puts the formats on the clipboard, after EmptyClipboard: registered ones by name, as their numbers
// belong to the session. False when one was refused.
bool poner_formatos(const ContenidoPortapapeles& contenido);

// The registered formats that keep a content out of the clipboard history, the cloud clipboard and
// the monitoring programs. False when one was refused.
bool poner_marcas();

// A format's name for the log: the registered name, the standard constant's, or its number.
std::string nombre_formato(unsigned formato);

}  // namespace detalle
