#include "motor/insercion.hpp"

#include <gtest/gtest.h>

#include "apoyo/falsos_insercion.hpp"

namespace {

using T = TeclaSintetica;

const std::vector<PulsacionSintetica> CTRL_V = {{T::Control, false}, {T::V, false}, {T::V, true}, {T::Control, true}};
const std::vector<PulsacionSintetica> CTRL_MAYUS_V = {{T::Control, false}, {T::Mayusculas, false}, {T::V, false},
                                                      {T::V, true},         {T::Mayusculas, true}, {T::Control, true}};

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
        std::vector<PulsacionSintetica> esperadas(c.teclas.begin(), c.teclas.begin() + std::min<std::size_t>(c.admitidas, c.teclas.size()));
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
