#include "plataforma/fabrica.hpp"

#include "plataforma/windows/no_disponible.hpp"
#include "plataforma/windows/version_webview2.hpp"

#include <windows.h>

void preparar_plataforma() {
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
    p->teclado = crear_teclado_no_disponible();
    p->microfono = crear_microfono_no_disponible();
    p->primer_plano = crear_primer_plano_no_disponible();
    p->portapapeles = crear_portapapeles_no_disponible();
    p->entrada = crear_entrada_no_disponible();
    p->campo_enfocado = crear_campo_enfocado_no_disponible();
    p->primer_plano_insercion = crear_primer_plano_no_disponible();
    p->sonido = crear_sonido_no_disponible();
    p->version_webview = crear_version_webview2();
    return p;
}
