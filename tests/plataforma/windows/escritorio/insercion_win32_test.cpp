#include "motor/insercion.hpp"

#include "apoyo/falsos_insercion.hpp"
#include "escritorio_prueba.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"
#include "plataforma/windows/entrada_sendinput.hpp"
#include "plataforma/windows/portapapeles_win32.hpp"
#include "plataforma/windows/primer_plano_win32.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr PulsacionSintetica PEGAR[] = {{TeclaSintetica::Control, false},
                                        {TeclaSintetica::V, false},
                                        {TeclaSintetica::V, true},
                                        {TeclaSintetica::Control, true}};

std::string texto_largo() {
    std::string t;
    while (t.size() < 2000) t += "Acción ñandú pingüino 😀 café; ";
    return t;
}

TEST(PortapapelesWin32, DevuelveElTextoUnicodeTalCual) {
    SALTAR_SIN_ESCRITORIO();
    auto p = crear_portapapeles_win32();
    ASSERT_TRUE(p) << p.error();
    // A copy is handed over at once, a dictation offered until a program asks: both read back the same.
    for (ClaseTexto clase : {ClaseTexto::Copia, ClaseTexto::Corriente}) {
        for (const std::string& t : {texto_largo(), std::string("línea 1\r\nlínea 2 😀"), std::string(" ")}) {
            ASSERT_TRUE((*p)->escribir(t, clase));
            auto leido = (*p)->leer();
            ASSERT_TRUE(leido) << leido.error();
            EXPECT_EQ(*leido, t);
        }
    }
    EXPECT_FALSE((*p)->leer_seleccion_primaria());
    // Something other than text on the clipboard is no text.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_FALSE((*p)->leer());
}

// A paste into a window of this process and into one of another, as the user's program is.
void pegar_en(Destino& ventana) {
    auto portapapeles = crear_portapapeles_win32();
    auto entrada = crear_entrada_sendinput();
    ASSERT_TRUE(portapapeles && entrada);
    const std::string dictado = texto_largo();
    struct Caso {
        Destino::Control control;
        bool entra;
    };
    for (const Caso caso :
         {Caso{Destino::Edicion, true}, Caso{Destino::Multilinea, true}, Caso{Destino::SoloLectura, false}}) {
        SCOPED_TRACE(caso.control);
        ASSERT_TRUE((*portapapeles)->escribir("lo que el usuario tenía"));
        ASSERT_TRUE(ventana.traer_al_frente(caso.control));
        auto anterior = (*portapapeles)->guardar();
        ASSERT_TRUE(anterior);
        ASSERT_TRUE((*portapapeles)->escribir(dictado, ClaseTexto::Corriente));
        const std::uint64_t antes = (*portapapeles)->entregas();
        ASSERT_EQ((*entrada)->enviar(PEGAR), 4);
        const std::wstring esperado = caso.entra ? detalle::a_ancho(dictado) : L"";
        if (caso.entra) {
            EXPECT_TRUE(esperar_hasta([&] { return ventana.texto(caso.control) == esperado; }));
        }
        (*portapapeles)->restaurar_tras_pegado(antes, *anterior, 140);
        EXPECT_EQ(ventana.texto(caso.control), esperado);
        // The restore happens on the clipboard's thread once the target is done.
        EXPECT_TRUE(esperar_hasta([&] {
            auto despues = (*portapapeles)->leer();
            return despues && *despues == "lo que el usuario tenía";
        }));
    }
}

TEST(InsercionWin32, PegaElTextoEnteroYDevuelveElPortapapelesAnterior) {
    SALTAR_SIN_ESCRITORIO();
    {
        VentanaPrueba propia;
        pegar_en(propia);
    }
    VentanaOtroProceso otra;
    ASSERT_TRUE(otra.lista());
    pegar_en(otra);
}

// Another program's copy of a text, on the clipboard it has open.
void poner_en_abierto(const std::wstring& texto) {
    EmptyClipboard();
    const std::size_t bytes = (texto.size() + 1) * sizeof(wchar_t);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(h), texto.c_str(), bytes);
    GlobalUnlock(h);
    EXPECT_TRUE(SetClipboardData(CF_UNICODETEXT, h));
}

bool tiene(Portapapeles& p, const std::string& texto) {
    auto t = p.leer();
    return t && *t == texto;
}

// Two dictations in a row, the second while another program holds the clipboard open past our wait:
// the second fails, and what the user had before the first still comes back, unless that program
// copied something of its own meanwhile.
TEST(InsercionWin32, UnPegadoRechazadoTrasOtroDevuelveLoQueElUsuarioTenia) {
    SALTAR_SIN_ESCRITORIO();
    struct Caso {
        const char* nombre;
        std::optional<std::wstring> copia_ajena;  // what the holder copies before it lets go
        const char* queda;
    } casos[] = {
        {"vuelve lo del usuario", std::nullopt, "lo del usuario ñ"},
        {"la copia del otro programa se queda", L"la copia del otro", "la copia del otro"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto portapapeles = crear_portapapeles_win32();
        ASSERT_TRUE(portapapeles) << portapapeles.error();
        // No key reaches a target, so nobody takes the first dictation and its restore waits seconds.
        FalsaEntrada entrada;
        FalsoCampo campo;
        campo.datos = DatosCampo{"x", TipoCampo::Edicion, true, true, false, std::nullopt};
        Insercion insercion(**portapapeles, entrada, campo);
        VentanaPrueba otro_programa;
        ASSERT_TRUE(OpenClipboard(otro_programa.ventana()));
        poner_en_abierto(L"lo del usuario ñ");
        CloseClipboard();
        auto primero = insercion.pegar_texto("primer dictado");
        ASSERT_TRUE(primero) << primero.error();
        ASSERT_TRUE(tiene(**portapapeles, "primer dictado"));

        std::atomic<bool> abierto{false}, soltar{false};
        std::thread ocupante([&] {
            if (!OpenClipboard(otro_programa.ventana())) return;
            abierto = true;
            while (!soltar) std::this_thread::yield();
            if (c.copia_ajena) poner_en_abierto(*c.copia_ajena);
            CloseClipboard();
        });
        // The holder ends at once when it cannot open the clipboard.
        const bool tomado = esperar_hasta([&] { return abierto.load(); }, 2000);
        Resultado<bool> segundo = false;
        if (tomado) segundo = insercion.pegar_texto("segundo dictado");
        soltar = true;
        ocupante.join();
        ASSERT_TRUE(tomado);
        ASSERT_FALSE(segundo);
        EXPECT_TRUE(segundo.error().starts_with("no se pudo abrir el portapapeles")) << segundo.error();
        if (c.copia_ajena) {
            EXPECT_TRUE(tiene(**portapapeles, c.queda));
            // Past the latest restore there could have been, the copy is still there.
            EXPECT_FALSE(esperar_hasta([&] { return !tiene(**portapapeles, c.queda); }, 3500));
        } else {
            EXPECT_TRUE(esperar_hasta([&] { return tiene(**portapapeles, c.queda); }));
        }
    }
}

TEST(PrimerPlanoWin32, LeeLaVentanaSuTituloYSuPrograma) {
    SALTAR_SIN_ESCRITORIO();
    auto primer_plano = crear_primer_plano_win32();
    VentanaPrueba propia;
    VentanaOtroProceso otra;
    ASSERT_TRUE(otra.lista());
    for (Destino* ventana : {static_cast<Destino*>(&propia), static_cast<Destino*>(&otra)}) {
        SCOPED_TRACE(ventana->programa());
        ASSERT_TRUE(ventana->traer_al_frente(Destino::Edicion));
        const DatosPrimerPlano d = primer_plano->leer();
        EXPECT_EQ(d.ventana, reinterpret_cast<std::uintptr_t>(ventana->ventana()));
        EXPECT_EQ(d.titulo, ventana->titulo());
        EXPECT_EQ(d.pid, static_cast<long>(ventana->pid()));
        EXPECT_TRUE(d.ruta.ends_with(std::string("\\") + ventana->programa())) << d.ruta;
        EXPECT_EQ(d.ruta[1], ':') << d.ruta;
    }
    EXPECT_NE(propia.pid(), otra.pid());
}

}  // namespace
