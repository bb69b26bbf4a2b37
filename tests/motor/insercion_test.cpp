#include "motor/insercion.hpp"

#include "apoyo/falsos_insercion.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using T = TeclaSintetica;

const std::vector<PulsacionSintetica> CTRL_V = {{T::Control, false}, {T::V, false}, {T::V, true}, {T::Control, true}};
const std::vector<PulsacionSintetica> CTRL_MAYUS_V = {{T::Control, false}, {T::Mayusculas, false}, {T::V, false},
                                                      {T::V, true},        {T::Mayusculas, true},  {T::Control, true}};

}  // namespace

TEST(Insercion, ReglasDelPegado) {
    struct Caso {
        const char* nombre;
        std::optional<std::string> antes;
        TipoCampo tipo;
        int admitidas;
        bool resultado;
        std::optional<std::string> despues;
        const std::vector<PulsacionSintetica>& teclas;
    } casos[] = {
        {"texto previo vuelve", "A", TipoCampo::Edicion, 1000, false, "A", CTRL_V},
        {"sin texto previo queda el dictado", std::nullopt, TipoCampo::Edicion, 1000, false, "B", CTRL_V},
        {"teclas a medias: queda el dictado", "A", TipoCampo::Edicion, 3, true, "B", CTRL_V},
        {"terminal: Ctrl+Mayús+V", "A", TipoCampo::Terminal, 1000, false, "A", CTRL_MAYUS_V},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        FalsoPortapapeles pp;
        pp.texto = c.antes;
        FalsaEntrada entrada;
        entrada.portapapeles = &pp;
        entrada.admitidas = c.admitidas;
        FalsoCampo campo;
        campo.datos = DatosCampo{"x", c.tipo, true, true, false, std::nullopt};
        Insercion ins(pp, entrada, campo);
        EXPECT_EQ(ins.detectar_caja(), EstadoCaja::HayCaja);
        auto r = ins.pegar_texto("B");
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.valor(), c.resultado);
        EXPECT_EQ(pp.al_pegar, "B");
        EXPECT_EQ(pp.texto, c.despues);
        std::vector<PulsacionSintetica> esperadas(
            c.teclas.begin(), c.teclas.begin() + std::min<std::size_t>(c.admitidas, c.teclas.size()));
        EXPECT_EQ(entrada.enviadas, esperadas);
    }
}

TEST(Insercion, PegadoSinTextoOConPortapapelesOcupado) {
    FalsoPortapapeles pp;
    pp.texto = "A";
    FalsaEntrada entrada;
    FalsoCampo campo;
    Insercion ins(pp, entrada, campo);
    auto r = ins.pegar_texto(" \n\u2028\u00A0");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.valor());
    EXPECT_TRUE(pp.escrito.empty());
    EXPECT_TRUE(entrada.enviadas.empty());

    pp.rechazar_escritura = true;
    r = ins.pegar_texto("B");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "portapapeles ocupado");
    EXPECT_TRUE(entrada.enviadas.empty());
}

TEST(Insercion, ClasificarCampo) {
    struct {
        const char* nombre;
        std::optional<DatosCampo> datos;
        EstadoCaja esperado;
    } casos[] = {
        {"desconocido", std::nullopt, EstadoCaja::NoSeSabe},
        {"edición de solo lectura", DatosCampo{"x", TipoCampo::Edicion, true, true, true, {}}, EstadoCaja::NoHayCaja},
        {"documento", DatosCampo{"x", TipoCampo::Documento, true, false, false, {}}, EstadoCaja::HayCaja},
        {"otro sin texto ni edición", DatosCampo{"x", TipoCampo::Otro, false, false, false, {}}, EstadoCaja::NoHayCaja},
        {"otro con edición", DatosCampo{"x", TipoCampo::Otro, false, true, false, {}}, EstadoCaja::HayCaja},
        {"contraseña", DatosCampo{"x", TipoCampo::Contrasena, true, true, false, {}}, EstadoCaja::HayCaja},
    };
    for (const auto& c : casos) EXPECT_EQ(clasificar_campo(c.datos), c.esperado) << c.nombre;
}

TEST(Insercion, SeleccionDelDiccionario) {
    FalsoPortapapeles pp;
    FalsaEntrada entrada;
    FalsoCampo campo;
    Insercion ins(pp, entrada, campo);
    for (std::optional<std::string> nada : {std::optional<std::string>(), std::optional<std::string>(" \t\n")}) {
        pp.seleccion = nada;
        auto s = ins.copiar_seleccion();
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), "no había nada seleccionado");
    }
    pp.seleccion = " palabra ";
    EXPECT_EQ(ins.copiar_seleccion().valor_o("?"), " palabra ");
    EXPECT_TRUE(entrada.enviadas.empty());
    EXPECT_TRUE(pp.escrito.empty());
}

// Where the selection is not kept apart (Windows), it is copied out with Ctrl+C after the held keys are
// let go, and the clipboard gets back whatever it held.
TEST(Insercion, SeleccionCopiadaConCtrlCDondeNoHaySeleccionAparte) {
    using T = TeclaSintetica;
    const std::vector<PulsacionSintetica> teclas = {
        {T::Alt, true}, {T::Control, true}, {T::AltIzquierdo, true}, {T::ControlIzquierdo, true}, {T::Control, false},
        {T::C, false},  {T::C, true},       {T::Control, true}};
    struct Caso {
        std::optional<std::string> antes;  // the clipboard's text before
        std::optional<std::string> copia;  // what the target's Ctrl+C copies
        const char* resultado;             // nullptr: "no había nada seleccionado"
    } casos[] = {
        {"lo de antes", " palabra ", " palabra "},
        {"lo de antes", std::nullopt, nullptr},
        {"lo de antes", " \t", nullptr},
        // Nothing saved: the copy stays on the clipboard.
        {std::nullopt, "palabra", "palabra"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.copia.value_or("(nada)"));
        FalsoPortapapeles pp;
        pp.seleccion_aparte = false;
        pp.texto = c.antes;
        if (c.antes) pp.otros = {{"image/png", "PNG"}};
        FalsaEntrada entrada;
        entrada.portapapeles = &pp;
        entrada.al_copiar = c.copia;
        FalsoCampo campo;
        Insercion ins(pp, entrada, campo);
        auto s = ins.copiar_seleccion();
        if (c.resultado) EXPECT_EQ(s.valor_o("?"), c.resultado);
        else EXPECT_EQ(s.ok() ? "" : s.error(), "no había nada seleccionado");
        EXPECT_EQ(entrada.enviadas, teclas);
        EXPECT_EQ(pp.escrito, std::vector<std::string>{""});
        EXPECT_EQ(pp.texto, c.antes ? c.antes : c.copia);
        EXPECT_EQ(pp.otros.size(), c.antes ? 1u : 0u);
    }
}

namespace {

// Waits for the save begun ahead to have read the clipboard.
bool anticipo_hecho(FalsoPortapapeles& pp, int antes) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pp.guardados == antes && std::chrono::steady_clock::now() < fin) std::this_thread::yield();
    return pp.guardados > antes;
}

}  // namespace

// What the paste displaces comes back whole: a pending restore first, then the content saved while
// the request was out if the clipboard did not change since, else what the clipboard holds now.
TEST(Insercion, ElContenidoDesplazadoVuelveEntero) {
    const ContenidoPortapapeles::Formato png{"image/png", std::string("\x89PNG\0\1", 6)};
    struct Caso {
        const char* nombre;
        bool anticipar;
        bool cambia_despues;  // another program writes between the save ahead and the paste
        bool pendiente;       // a restore of an earlier paste is still pending
        int lecturas;         // saves done by the paste itself
        std::optional<std::string> texto_final;
        bool png_final;
    } casos[] = {
        {"sin anticipo: se lee al pegar", false, false, false, 1, "antes", true},
        {"anticipo vigente: no se vuelve a leer", true, false, false, 0, "antes", true},
        {"cambió tras el anticipo: se vuelve a leer", true, true, false, 1, "copia nueva", false},
        {"restauración pendiente: vuelve la suya", true, false, true, 0, "del usuario", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        FalsoPortapapeles pp;
        pp.texto = "antes";
        pp.otros = {png};
        FalsaEntrada entrada;
        FalsoCampo campo;
        campo.datos = DatosCampo{"x", TipoCampo::Edicion, true, true, false, std::nullopt};
        Insercion ins(pp, entrada, campo);
        if (c.anticipar) {
            ins.anticipar_guardado();
            ASSERT_TRUE(anticipo_hecho(pp, 0));
        }
        if (c.cambia_despues) {
            ASSERT_TRUE(pp.escribir("copia nueva").ok());
        }
        if (c.pendiente) pp.pendiente = ContenidoPortapapeles{{{"texto", "del usuario"}}, {}};
        const int antes = pp.guardados;
        ASSERT_TRUE(ins.pegar_texto("dictado").ok());
        EXPECT_EQ(pp.guardados - antes, c.lecturas);
        EXPECT_EQ(pp.texto, c.texto_final);
        EXPECT_EQ(!pp.otros.empty() && pp.otros[0].datos == png.datos, c.png_final);
    }
}

// A paste whose write is refused (another program holds the clipboard, or the text does not go in after
// the clipboard was emptied), after it took over the restore of an earlier paste or not: the user's
// content still comes back, unless another program copied meanwhile.
TEST(Insercion, EscrituraRechazadaDevuelveLoDelUsuario) {
    const ContenidoPortapapeles::Formato png{"image/png", std::string("\x89PNG\0\1", 6)};
    struct Caso {
        const char* nombre;
        bool pendiente;  // the earlier paste's restore is still pending
        bool vaciado;    // the refused write had emptied the clipboard
        std::optional<std::string> copia_ajena;
        std::string texto_final;
        bool png_final;
    } casos[] = {
        {"restauración retomada: vuelve lo del usuario", true, false, std::nullopt, "del usuario", true},
        {"otro programa copió mientras tanto: su copia se queda", true, false, "copia ajena", "copia ajena", false},
        {"sin restauración pendiente: el portapapeles queda como estaba", false, false, std::nullopt, "del usuario",
         true},
        {"vaciado sin restauración pendiente: vuelve lo del usuario", false, true, std::nullopt, "del usuario", true},
        {"vaciado tras retomar: vuelve lo del usuario", true, true, std::nullopt, "del usuario", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        FalsoPortapapeles pp;
        const ContenidoPortapapeles del_usuario{{{"texto", "del usuario"}, png}, {}};
        if (c.pendiente) {
            ASSERT_TRUE(pp.escribir("dictado anterior", ClaseTexto::Corriente).ok());
            pp.pendiente = del_usuario;
        } else {
            pp.texto = "del usuario";
            pp.otros = {png};
            ++pp.contador;  // another program's copy
        }
        pp.rechazar_escritura = true;
        pp.vaciar_al_rechazar = c.vaciado;
        pp.copia_al_rechazar = c.copia_ajena;
        FalsaEntrada entrada;
        FalsoCampo campo;
        campo.datos = DatosCampo{"x", TipoCampo::Edicion, true, true, false, std::nullopt};
        Insercion ins(pp, entrada, campo);
        auto r = ins.pegar_texto("dictado nuevo");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "portapapeles ocupado");
        EXPECT_TRUE(entrada.enviadas.empty());
        EXPECT_EQ(pp.texto, c.texto_final);
        EXPECT_EQ(!pp.otros.empty() && pp.otros[0].datos == png.datos, c.png_final);
    }
}

// A password field's dictation is written as a secret; what a save leaves out is logged.
TEST(Insercion, ClaseDelTextoYLoQueNoSeGuardo) {
    FalsoPortapapeles pp;
    pp.texto = "antes";
    pp.omitidos = {"image/bmp: pasa del tope"};
    FalsaEntrada entrada;
    FalsoCampo campo;
    std::vector<std::string> lineas;
    Insercion ins(pp, entrada, campo, nullptr, [&](const std::string& l) { lineas.push_back(l); });
    for (TipoCampo tipo : {TipoCampo::Contrasena, TipoCampo::Edicion}) {
        campo.datos = DatosCampo{"x", tipo, true, true, false, std::nullopt};
        ASSERT_EQ(ins.detectar_caja(), EstadoCaja::HayCaja);
        ASSERT_TRUE(ins.pegar_texto("clave").ok());
    }
    ASSERT_TRUE(ins.copiar_al_portapapeles("rescate").ok());
    EXPECT_EQ(pp.clases, (std::vector<ClaseTexto>{ClaseTexto::Secreto, ClaseTexto::Corriente, ClaseTexto::Copia}));
    EXPECT_EQ(lineas, (std::vector<std::string>(2, "[atajo] del portapapeles no se guarda: image/bmp: pasa del tope")));
}
