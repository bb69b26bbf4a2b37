#include "motor/contexto.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using C = CategoriaPrograma;

TEST(ClasificarPrograma, TablaDeProgramasYTitulos) {
    struct Caso {
        const char* programa;
        const char* titulo;
        CategoriaPrograma categoria;
    };
    const Caso casos[] = {
        {"chrome.exe", "Inbox - Gmail", C::Correo},
        {"chrome.exe", "WhatsApp", C::Chat},
        {"msedge.exe", "outlook y discord", C::Chat},  // list 1 before list 2
        {"firefox.exe", "Some document - Notion", C::Documentos},
        {"brave.exe", "Reddit - hilo", C::Redes},
        {"opera.exe", "Noticias del día", C::Otros},
        {"WINWORD.EXE", "", C::Documentos},
        {"winword", "", C::Otros},
        {"Slack.exe", "Gmail", C::Chat},
        {"xchrome.exe", "Gmail", C::Otros},
        {"", "Gmail", C::Otros},
        {"thunderbird.exe", "", C::Correo},
        {"notepad.exe", "", C::Documentos},
        {"vivaldi.exe", "DOCUMENTOS DE GOOGLE", C::Documentos},
        {"arc.exe", "Proton Mail", C::Correo},
        {"chrome.exe", "TI\u212ATO\u212A", C::Redes},  // the Kelvin sign lower-cases to k
        {"bash", "Gmail", C::Otros},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.programa) + " / " + c.titulo);
        EXPECT_EQ(clasificar_programa(c.programa, c.titulo), c.categoria);
    }
}

TEST(ClasificarPrograma, TonoDeCadaCategoria) {
    EXPECT_EQ(tono_de(C::Chat), "CASUAL");
    EXPECT_EQ(tono_de(C::Correo), "FORMAL");
    EXPECT_EQ(tono_de(C::Redes), "MEDIO");
    EXPECT_EQ(tono_de(C::Documentos), "MEDIO");
    EXPECT_EQ(tono_de(C::Otros), "MEDIO");
}

class PrimerPlanoFijo final : public PrimerPlano {
public:
    explicit PrimerPlanoFijo(DatosPrimerPlano d) : datos(std::move(d)) {}
    DatosPrimerPlano leer() override { return datos; }
    DatosPrimerPlano datos;
};

TEST(VentanaActiva, LimitesDelTituloYDeLaRuta) {
    {
        PrimerPlanoFijo f({std::string(600, 'a'), "/usr/lib/firefox-esr/firefox-esr"});
        ContextoPrograma c = ventana_activa(f);
        EXPECT_EQ(c.titulo, std::string(511, 'a'));
        EXPECT_EQ(c.programa, "firefox-esr");
        EXPECT_EQ(c.ruta, "/usr/lib/firefox-esr/firefox-esr");
    }
    {
        // 510 letters and then a character outside the BMP: the cut falls inside its surrogate pair.
        PrimerPlanoFijo f({std::string(510, 'b') + "\U0001F600", ""});
        EXPECT_EQ(ventana_activa(f).titulo, std::string(510, 'b') + "\uFFFD");
    }
    {
        // Too long a path cannot be read: no program, title kept.
        PrimerPlanoFijo f({"título", "/" + std::string(259, 'x')});
        ContextoPrograma c = ventana_activa(f);
        EXPECT_EQ(c, (ContextoPrograma{"", "título", ""}));
        f.datos.ruta = "/" + std::string(258, 'x');
        EXPECT_EQ(ventana_activa(f).programa, std::string(258, 'x'));
    }
    {
        PrimerPlanoFijo f({"", "C:\\Programas\\"});
        ContextoPrograma c = ventana_activa(f);
        EXPECT_EQ(c.programa, "");
        EXPECT_EQ(clasificar_programa(c.programa, c.titulo), C::Otros);
    }
    EXPECT_EQ(nombre_de_programa("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"), "chrome.exe");
    EXPECT_EQ(nombre_de_programa("chrome.exe"), "chrome.exe");
}

}  // namespace
