#pragma once

#include "motor/puertos.hpp"
#include "motor/tipos.hpp"
#include "plataforma/primer_plano.hpp"

#include <string>
#include <string_view>

// Which program the user is about to write into, and the tone chosen from it.

// Title limit in UTF-16 units, and the longest image path that is still read.
inline constexpr std::size_t UNIDADES_TITULO = 511;
inline constexpr std::size_t UNIDADES_RUTA = 259;

// The foreground program now: a title past the limit is cut (a pair cut in half ends in U+FFFD); a path
// past its limit counts as unreadable, leaving `programa` and `ruta` empty. Engine thread.
ContextoPrograma ventana_activa(PrimerPlano& primer_plano);

// The file name of a path: what follows its last separator ('/' or '\'), empty when it ends in one.
std::string nombre_de_programa(std::string_view ruta);

// The name the category table knows for a desktop program's file name (firefox-esr -> firefox.exe);
// any other name is returned unchanged. Used for the tone only: the history keeps the real name.
std::string nombre_para_tono(std::string_view programa);

// Pure. Names are compared lower-cased and whole; browsers are told apart by their window title.
CategoriaPrograma clasificar_programa(std::string_view programa, std::string_view titulo);

// "CASUAL", "FORMAL" or "MEDIO".
Tono tono_de(CategoriaPrograma categoria);

// The engine's view of the foreground program, over the desktop's.
class ProgramaEnPrimerPlano final : public PuertoPrograma {
public:
    explicit ProgramaEnPrimerPlano(PrimerPlano& primer_plano) : primer_plano_(primer_plano) {}
    ContextoPrograma ventana_activa() override { return ::ventana_activa(primer_plano_); }
    Tono tono_de_programa(const ContextoPrograma& programa) override {
        return tono_de(clasificar_programa(programa.programa, programa.titulo));
    }
    bool ventana_propia() override { return primer_plano_.leer().propia; }

private:
    PrimerPlano& primer_plano_;
};
