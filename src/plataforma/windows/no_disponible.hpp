#pragma once

// Stand-ins for the Windows facilities that later work brings (keys, recording, clipboard, synthetic
// input, focused field, foreground program, sounds, tray, web windows). Each reports that it is not
// available in this build; none pretends to have worked.

#include "plataforma/audio.hpp"
#include "plataforma/campo_enfocado.hpp"
#include "plataforma/entrada.hpp"
#include "plataforma/portapapeles.hpp"
#include "plataforma/primer_plano.hpp"
#include "plataforma/sonido.hpp"
#include "plataforma/teclado.hpp"

#include <memory>

std::unique_ptr<FuenteTeclado> crear_teclado_no_disponible();
std::unique_ptr<Microfono> crear_microfono_no_disponible();
std::unique_ptr<PrimerPlano> crear_primer_plano_no_disponible();
std::unique_ptr<Portapapeles> crear_portapapeles_no_disponible();
std::unique_ptr<EntradaSintetica> crear_entrada_no_disponible();
std::unique_ptr<CampoEnfocado> crear_campo_enfocado_no_disponible();
std::unique_ptr<ReproductorSonido> crear_sonido_no_disponible();
