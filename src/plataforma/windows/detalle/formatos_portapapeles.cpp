#include "plataforma/windows/detalle/formatos_portapapeles.hpp"

#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>

#include <array>
#include <cstring>
#include <optional>

namespace detalle {
namespace {

struct Estandar {
    unsigned formato;
    const char* nombre;
};

constexpr std::array<Estandar, 22> ESTANDAR = {{{CF_TEXT, "CF_TEXT"},
                                                {CF_BITMAP, "CF_BITMAP"},
                                                {CF_METAFILEPICT, "CF_METAFILEPICT"},
                                                {CF_SYLK, "CF_SYLK"},
                                                {CF_DIF, "CF_DIF"},
                                                {CF_TIFF, "CF_TIFF"},
                                                {CF_OEMTEXT, "CF_OEMTEXT"},
                                                {CF_DIB, "CF_DIB"},
                                                {CF_PALETTE, "CF_PALETTE"},
                                                {CF_PENDATA, "CF_PENDATA"},
                                                {CF_RIFF, "CF_RIFF"},
                                                {CF_WAVE, "CF_WAVE"},
                                                {CF_UNICODETEXT, "CF_UNICODETEXT"},
                                                {CF_ENHMETAFILE, "CF_ENHMETAFILE"},
                                                {CF_HDROP, "CF_HDROP"},
                                                {CF_LOCALE, "CF_LOCALE"},
                                                {CF_DIBV5, "CF_DIBV5"},
                                                {CF_OWNERDISPLAY, "CF_OWNERDISPLAY"},
                                                {CF_DSPTEXT, "CF_DSPTEXT"},
                                                {CF_DSPBITMAP, "CF_DSPBITMAP"},
                                                {CF_DSPMETAFILEPICT, "CF_DSPMETAFILEPICT"},
                                                {CF_DSPENHMETAFILE, "CF_DSPENHMETAFILE"}}};

// Handles that are GDI objects, or whatever the owner chose (the private range, which the system
// never frees), not memory.
bool es_memoria(unsigned f) {
    switch (f) {
        case CF_BITMAP:
        case CF_METAFILEPICT:
        case CF_PALETTE:
        case CF_ENHMETAFILE:
        case CF_OWNERDISPLAY:
        case CF_DSPBITMAP:
        case CF_DSPMETAFILEPICT:
        case CF_DSPENHMETAFILE: return false;
        default: return f < CF_PRIVATEFIRST || f > CF_PRIVATELAST;
    }
}

// Formats the system makes from one another: the first of a family on the clipboard is the one placed
// there (the synthesized ones are listed after it), so one copy as memory brings the others back.
int familia(unsigned f) {
    switch (f) {
        case CF_UNICODETEXT:
        case CF_TEXT:
        case CF_OEMTEXT: return 1;
        case CF_DIB:
        case CF_DIBV5:
        case CF_BITMAP: return 2;
        default: return 0;
    }
}

HGLOBAL bloque_con(const void* datos, std::size_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n == 0 ? 1 : n);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    if (n > 0) std::memcpy(p, datos, n);
    GlobalUnlock(h);
    return h;
}

// Hands the bytes to the clipboard; the system owns the block once it is accepted.
bool poner(unsigned formato, const void* datos, std::size_t n) {
    HGLOBAL h = bloque_con(datos, n);
    if (!h) return false;
    if (SetClipboardData(formato, h)) return true;
    GlobalFree(h);
    return false;
}

}  // namespace

std::string nombre_formato(unsigned f) {
    for (const Estandar& e : ESTANDAR)
        if (e.formato == f) return e.nombre;
    wchar_t nombre[256];
    const int n = GetClipboardFormatNameW(f, nombre, 256);
    if (n > 0) {
        std::string r(1, '"');
        r += de_ancho(std::wstring_view(nombre, static_cast<std::size_t>(n)));
        r += '"';
        return r;
    }
    return "formato " + std::to_string(f);
}

ContenidoPortapapeles copiar_formatos(std::size_t tope) {
    ContenidoPortapapeles r;
    std::size_t total = 0;
    bool guardada[3] = {false, false, false};
    // A bitmap placed as a GDI object comes back from the device-independent copy the system makes.
    std::optional<unsigned> sin_memoria[3];
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
        const int fam = familia(f);
        if (guardada[fam] && fam != 0) continue;
        if (!es_memoria(f)) {
            if (fam != 0) sin_memoria[fam] = f;
            else r.omitidos.push_back(nombre_formato(f) + ": no es memoria");
            continue;
        }
        HANDLE h = GetClipboardData(f);
        if (!h) {
            r.omitidos.push_back(nombre_formato(f) + ": sin datos");
            continue;
        }
        const SIZE_T n = GlobalSize(h);
        const void* p = n > 0 ? GlobalLock(h) : nullptr;
        if (!p) {
            r.omitidos.push_back(nombre_formato(f) + ": no es memoria");
            continue;
        }
        if (n > tope - total) {
            GlobalUnlock(h);
            r.omitidos.push_back(nombre_formato(f) + ": pasa del tope (" + std::to_string(n) + " bytes)");
            continue;
        }
        ContenidoPortapapeles::Formato c;
        c.nombre = std::to_string(f);
        if (f >= 0xC000) {
            wchar_t nombre[256];
            const int largo = GetClipboardFormatNameW(f, nombre, 256);
            if (largo > 0) c.nombre = de_ancho(std::wstring_view(nombre, static_cast<std::size_t>(largo)));
        }
        c.datos.assign(static_cast<const char*>(p), n);
        GlobalUnlock(h);
        total += n;
        r.formatos.push_back(std::move(c));
        guardada[fam] = true;
    }
    for (int fam = 1; fam < 3; ++fam)
        if (sin_memoria[fam] && !guardada[fam])
            r.omitidos.push_back(nombre_formato(*sin_memoria[fam]) + ": no es memoria");
    return r;
}

bool poner_formatos(const ContenidoPortapapeles& contenido) {
    bool todo = true;
    for (const ContenidoPortapapeles::Formato& c : contenido.formatos) {
        UINT f = 0;
        if (!c.nombre.empty() && c.nombre.find_first_not_of("0123456789") == std::string::npos && c.nombre.size() < 6)
            f = static_cast<UINT>(std::stoul(c.nombre));
        else f = RegisterClipboardFormatW(a_ancho(c.nombre).c_str());
        if (f == 0 || !poner(f, c.datos.data(), c.datos.size())) todo = false;
    }
    return todo;
}

bool poner_marcas() {
    static const UINT excluir = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
    static const UINT historial = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
    static const UINT nube = RegisterClipboardFormatW(L"CanUploadToCloudClipboard");
    const DWORD no = 0;
    bool todo = true;
    for (UINT f : {excluir, historial, nube})
        if (f == 0 || !poner(f, &no, sizeof no)) todo = false;
    return todo;
}

}  // namespace detalle
