#include "plataforma/windows/portapapeles_win32.hpp"

#include "escritorio_prueba.hpp"
#include "plataforma/windows/entrada_sendinput.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr PulsacionSintetica PEGAR[] = {{TeclaSintetica::Control, false},
                                        {TeclaSintetica::V, false},
                                        {TeclaSintetica::V, true},
                                        {TeclaSintetica::Control, true}};

// The three marks as the clipboard holds them now: every one there, the two flags at 0.
bool marcado() {
    if (!OpenClipboard(nullptr)) return false;  // a read needs no owner window
    bool todo = true;
    for (const wchar_t* nombre : {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
                                  L"CanUploadToCloudClipboard"}) {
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
    for (unsigned char b :
         {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF, 0x70, 0x80, 0x90, 0xFF, 0xA0, 0xB0, 0xC0, 0xFF})
        s += static_cast<char>(b);
    return s;
}

const std::string HTML =
    "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000199\r\nStartFragment:0000000141\r\n"
    "EndFragment:0000000163\r\n<html><body>\r\n<!--StartFragment--><b>negrita \xC3\xB1</b>"
    "<!--EndFragment-->\r\n</body></html>";

UINT formato_html() { return RegisterClipboardFormatW(L"HTML Format"); }

// What another program puts on the clipboard: a bitmap, HTML, a format past the cap, and a metafile,
// which is no memory.
void poner_como_otro_programa(HWND dueno) {
    ASSERT_TRUE(OpenClipboard(dueno));
    EmptyClipboard();
    const std::string grande(TOPE_CONTENIDO_PORTAPAPELES + 1, 'x');
    for (const auto& [formato, datos] :
         {std::pair{static_cast<UINT>(CF_DIB), imagen_dib()}, std::pair{formato_html(), HTML},
          std::pair{RegisterClipboardFormatW(L"Sibra prueba grande"), grande}}) {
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

// The paste as the engine makes it: the user's clipboard saved, ours written, the keys, the restore
// handed off. Returns what the save left out.
std::vector<std::string> pegar(Partes& partes, const std::string& dictado) {
    auto guardado = partes.portapapeles->guardar();
    EXPECT_TRUE(guardado) << guardado.error();
    EXPECT_TRUE(partes.portapapeles->escribir(dictado, ClaseTexto::Corriente));
    const std::uint64_t antes = partes.portapapeles->entregas();
    EXPECT_EQ(partes.entrada->enviar(PEGAR), 4);
    if (!guardado) return {};
    std::vector<std::string> omitidos = guardado->omitidos;
    partes.portapapeles->restaurar_tras_pegado(antes, std::move(*guardado), 140);
    return omitidos;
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
        (void)pegar(p, "dictado lento ✓");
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
    (void)pegar(p, "dictado");
    ASSERT_TRUE(esperar_hasta([&] { return destino.texto(Destino::Edicion) == L"dictado"; }));
    // The user copies something at once, within the settle time after the target's fetch.
    destino.copiar(Destino::Multilinea);
    ASSERT_TRUE(esperar_hasta([&] { return tiene(*p.portapapeles, "la copia nueva"); }));
    // Past the latest restore there could have been, the copy is still there.
    EXPECT_FALSE(esperar_hasta([&] { return !tiene(*p.portapapeles, "la copia nueva"); }, 3500));
}

// The image and the HTML come back as they were; the metafile and the format past the cap are named.
TEST(PortapapelesWin32, UnaImagenYUnHtmlVuelvenByteAByte) {
    SALTAR_SIN_ESCRITORIO();
    Partes p = partes();
    ASSERT_TRUE(p.portapapeles && p.entrada);
    VentanaPrueba otro_programa;
    VentanaOtroProceso destino;
    ASSERT_TRUE(destino.lista());
    poner_como_otro_programa(otro_programa.ventana());
    ASSERT_TRUE(destino.traer_al_frente(Destino::Edicion));
    const std::vector<std::string> omitidos = pegar(p, "dictado sobre una imagen");
    EXPECT_TRUE(esperar_hasta([&] { return destino.texto(Destino::Edicion) == L"dictado sobre una imagen"; }));
    EXPECT_TRUE(esperar_hasta([&] { return bytes_de(CF_DIB) == imagen_dib(); }));
    EXPECT_EQ(bytes_de(formato_html()), HTML);
    EXPECT_TRUE(marcado());
    EXPECT_FALSE(bytes_de(RegisterClipboardFormatW(L"Sibra prueba grande")));
    const std::string lista = [&] {
        std::string l;
        for (const auto& o : omitidos) l += o + "; ";
        return l;
    }();
    EXPECT_NE(lista.find("CF_ENHMETAFILE: no es memoria"), std::string::npos) << lista;
    EXPECT_NE(lista.find("\"Sibra prueba grande\": pasa del tope"), std::string::npos) << lista;
}

}  // namespace
