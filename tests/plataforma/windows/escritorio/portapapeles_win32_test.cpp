#include "plataforma/windows/entrada_sendinput.hpp"
#include "plataforma/windows/portapapeles_win32.hpp"

#include "escritorio_prueba.hpp"

#include <gtest/gtest.h>

#include <string>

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
