#include "plataforma/fabrica.hpp"

#include "plataforma/autoarranque.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/fabrica_comun.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/proteccion.hpp"
#include "plataforma/windows/audio_wasapi.hpp"
#include "plataforma/windows/campo_enfocado_msaa.hpp"
#include "plataforma/windows/campo_enfocado_uia.hpp"
#include "plataforma/windows/entrada_sendinput.hpp"
#include "plataforma/windows/portapapeles_win32.hpp"
#include "plataforma/windows/primer_plano_win32.hpp"
#include "plataforma/windows/sonido_playsound.hpp"
#include "plataforma/windows/teclado_hook.hpp"
#include "plataforma/windows/version_webview2.hpp"

#include <windows.h>

void preparar_plataforma() {
    // Libraries load from the program's own folder and System32 only, never from the current folder or
    // PATH, where anyone may have left a DLL of the same name.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Text crosses the Win32 boundary as UTF-16; what the program prints is UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

Plataforma::Plataforma() = default;
Plataforma::~Plataforma() = default;
Plataforma::Plataforma(Plataforma&&) noexcept = default;
Plataforma& Plataforma::operator=(Plataforma&&) noexcept = default;

Resultado<std::unique_ptr<Plataforma>> crear_plataforma() {
    auto p = std::make_unique<Plataforma>();
    auto portapapeles = crear_portapapeles_win32();
    if (!portapapeles) return fallo(portapapeles.error());
    auto entrada = crear_entrada_sendinput();
    if (!entrada) return fallo(entrada.error());
    auto msaa = crear_campo_enfocado_msaa();
    if (!msaa) return fallo(msaa.error());
    OpcionesCampoUia uia;
    uia.respaldo = std::move(*msaa);
    auto campo = crear_campo_enfocado_uia(std::move(uia));
    if (!campo) return fallo(campo.error());
    p->teclado = crear_fuente_teclado_hook();
    p->microfono = crear_microfono_wasapi();
    p->primer_plano = crear_primer_plano_win32();
    p->portapapeles = std::move(*portapapeles);
    p->entrada = std::move(*entrada);
    p->campo_enfocado = std::move(*campo);
    p->primer_plano_insercion = crear_primer_plano_win32();
    p->sonido = crear_reproductor_playsound();
    p->version_webview = crear_version_webview2();
    // Built only once the pieces the program cannot do without have started.
    crear_piezas_comunes(*p);
    return p;
}
