#include "plataforma/windows/entrada_sendinput.hpp"
#include "plataforma/windows/portapapeles_win32.hpp"

#include "escritorio_prueba.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr PulsacionSintetica PEGAR[] = {{TeclaSintetica::Control, false},
                                        {TeclaSintetica::V, false},
                                        {TeclaSintetica::V, true},
                                        {TeclaSintetica::Control, true}};

// The three marks as the clipboard holds them now: every one there, the two flags at 0.
bool marcado() {
    if (!OpenClipboard(nullptr)) return false;  // a read needs no owner window
    bool todo = true;
    for (const wchar_t* nombre :
         {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard"}) {
        HANDLE h = GetClipboardData(RegisterClipboardFormatW(nombre));
        if (!h) {
            todo = false;
            continue;
        }
        if (std::wstring(nombre).starts_with(L"Exclude")) continue;
        const auto* valor = static_cast<const DWORD*>(GlobalLock(h));
        if (!valor || GlobalSize(h) < sizeof(DWORD) || *valor != 0) todo = false;
        if (valor) GlobalUnlock(h);
    }
    CloseClipboard();
    return todo;
}

// A 2×2 32-bit device-independent bitmap, header and pixels.
std::string imagen_dib() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = 16;
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    for (unsigned char b : {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF, 0x70, 0x80, 0x90, 0xFF, 0xA0, 0xB0, 0xC0, 0xFF})
        s += static_cast<char>(b);
    return s;
}

const std::string HTML = "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000199\r\nStartFragment:0000000141\r\n"
                         "EndFragment:0000000163\r\n<html><body>\r\n<!--StartFragment--><b>negrita \xC3\xB1</b>"
                         "<!--EndFragment-->\r\n</body></html>";

UINT formato_html() { return RegisterClipboardFormatW(L"HTML Format"); }

// What another program puts on the clipboard: a bitmap, HTML and a metafile, which is no memory.
void poner_como_otro_programa(HWND dueno) {
    ASSERT_TRUE(OpenClipboard(dueno));
    EmptyClipboard();
    for (const auto& [formato, datos] : {std::pair{static_cast<UINT>(CF_DIB), imagen_dib()}, std::pair{formato_html(), HTML}}) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, datos.size());
        std::memcpy(GlobalLock(h), datos.data(), datos.size());
        GlobalUnlock(h);
        EXPECT_TRUE(SetClipboardData(formato, h));
    }
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Rectangle(dc, 0, 0, 10, 10);
    EXPECT_TRUE(SetClipboardData(CF_ENHMETAFILE, CloseEnhMetaFile(dc)));
    CloseClipboard();
}

// A format's bytes as the clipboard holds them now; nothing when it has none.
std::optional<std::string> bytes_de(UINT formato) {
    if (!OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::string> r;
    if (HANDLE h = GetClipboardData(formato)) {
        if (const char* p = static_cast<const char*>(GlobalLock(h))) {
            r = std::string(p, GlobalSize(h));
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return r;
}

bool tiene(Portapapeles& p, const std::string& texto) {
    auto t = p.leer();
    return t && *t == texto;
}

struct Partes {
    std::unique_ptr<Portapapeles> portapapeles;
    std::unique_ptr<EntradaSintetica> entrada;
};

Partes partes() {
    auto p = crear_portapapeles_win32();
    auto e = crear_entrada_sendinput();
    if (!p || !e) return {};
    return {std::move(*p), std::move(*e)};
}

// The paste as the engine makes it: the user's text saved, ours written, the keys, the restore handed off.
void pegar(Partes& partes, const std::string& dictado) {
    auto guardado = partes.portapapeles->leer();
    ASSERT_TRUE(guardado) << guardado.error();
    ASSERT_TRUE(partes.portapapeles->escribir(dictado));
    const std::uint64_t antes = partes.portapapeles->entregas();
    ASSERT_EQ(partes.entrada->enviar(PEGAR), 4);
    partes.portapapeles->restaurar_tras_pegado(antes, *guardado, 140);
}

TEST(PortapapelesWin32, UnDestinoLentoPegaElDictadoYDespuesVuelveLoQueHabia) {
    SALTAR_SIN_ESCRITORIO();
    Partes p = partes();
    ASSERT_TRUE(p.portapapeles && p.entrada);
    for (int retraso : {300, 1500}) {
        SCOPED_TRACE(retraso);
        VentanaOtroProceso destino(L"--pegar-tras=" + std::to_wstring(retraso));
        ASSERT_TRUE(destino.lista());
        ASSERT_TRUE(destino.traer_al_frente(Destino::Edicion));
        ASSERT_TRUE(p.portapapeles->escribir("lo que había ñ"));
        const std::uint64_t antes = p.portapapeles->entregas();
        pegar(p, "dictado lento ✓");
        // The restore waits on the clipboard's thread, not here, and the text is ours meanwhile, marked.
        EXPECT_TRUE(tiene(*p.portapapeles, "dictado lento ✓"));
        EXPECT_TRUE(marcado());
        EXPECT_TRUE(esperar_hasta([&] { return destino.texto(Destino::Edicion) == L"dictado lento ✓"; }));
        EXPECT_TRUE(esperar_hasta([&] { return tiene(*p.portapapeles, "lo que había ñ"); }));
        EXPECT_TRUE(marcado());
        EXPECT_GT(p.portapapeles->entregas(), antes);
    }
}

TEST(PortapapelesWin32, UnaCopiaDeOtroProgramaDuranteLaEsperaSeQueda) {
    SALTAR_SIN_ESCRITORIO();
    Partes p = partes();
    ASSERT_TRUE(p.portapapeles && p.entrada);
    VentanaOtroProceso destino;
    ASSERT_TRUE(destino.lista());
    destino.poner_texto(Destino::Multilinea, L"la copia nueva");
    ASSERT_TRUE(destino.traer_al_frente(Destino::Edicion));
    ASSERT_TRUE(p.portapapeles->escribir("lo que había"));
    pegar(p, "dictado");
    ASSERT_TRUE(esperar_hasta([&] { return destino.texto(Destino::Edicion) == L"dictado"; }));
    // The user copies something at once, within the settle time after the target's fetch.
    destino.copiar(Destino::Multilinea);
    ASSERT_TRUE(esperar_hasta([&] { return tiene(*p.portapapeles, "la copia nueva"); }));
    // Past the latest restore there could have been, the copy is still there.
    EXPECT_FALSE(esperar_hasta([&] { return !tiene(*p.portapapeles, "la copia nueva"); }, 3500));
}

}  // namespace
