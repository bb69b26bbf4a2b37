#include "plataforma/fabrica.hpp"

#include "plataforma/audio.hpp"
#include "plataforma/autoarranque.hpp"
#include "plataforma/campo_enfocado.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/entrada.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/fabrica_comun.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/linux/audio_pulse.hpp"
#include "plataforma/linux/campo_enfocado_atspi.hpp"
#include "plataforma/linux/entrada_xtest.hpp"
#include "plataforma/linux/portapapeles_x11.hpp"
#include "plataforma/linux/primer_plano_x11.hpp"
#include "plataforma/linux/sonido_pulse.hpp"
#include "plataforma/linux/teclado_x11.hpp"
#include "plataforma/linux/version_webkit.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/portapapeles.hpp"
#include "plataforma/primer_plano.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/proteccion.hpp"
#include "plataforma/sonido.hpp"
#include "plataforma/version_webview.hpp"

#include <X11/Xlib.h>

void preparar_plataforma() { XInitThreads(); }

Plataforma::Plataforma() = default;
Plataforma::~Plataforma() = default;
Plataforma::Plataforma(Plataforma&&) noexcept = default;
Plataforma& Plataforma::operator=(Plataforma&&) noexcept = default;

Resultado<std::unique_ptr<Plataforma>> crear_plataforma() {
    auto p = std::make_unique<Plataforma>();
    p->teclado = crear_fuente_teclado_x11();
    p->microfono = crear_microfono_pulse();
    p->primer_plano = crear_primer_plano_x11();
    auto portapapeles = crear_portapapeles_x11();
    if (!portapapeles) return fallo("el portapapeles no arrancó: " + portapapeles.error());
    p->portapapeles = std::move(*portapapeles);
    auto entrada = crear_entrada_xtest();
    if (!entrada) return fallo("las teclas sintéticas no arrancaron: " + entrada.error());
    p->entrada = std::move(*entrada);
    auto campo = crear_campo_enfocado_atspi();
    if (!campo) return fallo("la lectura del campo enfocado no arrancó: " + campo.error());
    p->campo_enfocado = std::move(*campo);
    p->primer_plano_insercion = crear_primer_plano_x11();
    p->sonido = crear_reproductor_pulse();
    p->version_webview = crear_version_webkit();
    // Built only once the pieces the program cannot do without have started.
    crear_piezas_comunes(*p);
    return p;
}
