#include "aplicacion/cableado.hpp"

#include "aplicacion/comandos_paginas.hpp"
#include "comun/hilo.hpp"
#include "datos/ajustes.hpp"
#include "datos/bitacora.hpp"
#include "datos/comandos.hpp"
#include "datos/servicio.hpp"
#include "datos/sesion.hpp"
#include "marco/aplicacion.hpp"
#include "motor/contexto.hpp"
#include "motor/datos_motor.hpp"
#include "motor/dictado.hpp"
#include "motor/grabacion.hpp"
#include "motor/hilos_motor.hpp"
#include "motor/hook.hpp"
#include "motor/insercion.hpp"
#include "motor/motor.hpp"
#include "plataforma/autoarranque.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/proteccion.hpp"
#include "plataforma/sonido.hpp"

#include <thread>

struct ServiciosCuenta {
    IconosPrograma* iconos = nullptr;
    std::unique_ptr<Sesion> sesion;
};

namespace {

constexpr const char* EVENTO_SESION = "sibra://sesion";

// The platform set lives for the whole run; the engine only borrows its pieces.
template <typename T>
std::shared_ptr<T> prestado(const std::unique_ptr<T>& pieza) {
    return std::shared_ptr<T>(pieza.get(), [](T*) {});
}

void registrar_linea(const std::string& linea) { registrar(linea); }

}  // namespace

std::shared_ptr<ServiciosCuenta> crear_servicios_cuenta(Plataforma& p) {
    auto s = std::make_shared<ServiciosCuenta>();
    s->iconos = p.iconos.get();
    s->sesion = std::make_unique<Sesion>(
        EntornoCuenta{*p.http, *p.credenciales, *p.proteccion, *p.cripto, *p.navegador, *p.red_local});
    return s;
}

marco::ConfiguracionApp configuracion_programa() {
    marco::ConfiguracionApp c = marco::configuracion_app();
    const Servicio valores = servicio();
    c.sitio_web = valores.sitio_web;
    c.url_actualizacion = valores.sitio_web + "descargas/latest.json";
    c.clave_actualizacion = valores.clave_actualizacion;
    return c;
}

void registrar_comandos_paginas(marco::Aplicacion& app, std::shared_ptr<ServiciosCuenta> cuenta, Navegador* navegador,
                                std::shared_ptr<Autoarranque> autoarranque) {
    EntornoComandos entorno;
    entorno.cuenta = cuerpos_cuenta(*cuenta->sesion);
    entorno.iconos = cuenta->iconos;
    entorno.navegador = navegador;
    entorno.sitio_web = app.configuracion().sitio_web;
    entorno.cambiar_arranque = [autoarranque](bool activar) {
        if (!autoarranque) return;
        if (activar) (void)autoarranque->activar();
        else (void)autoarranque->desactivar();
    };
    app.registrar_comandos(manejador_comandos(std::move(entorno)));
    // The main window shows the sign-in gate as soon as a refused refresh ends the session.
    cuenta->sesion->al_perder_sesion([&app] { app.emitir(EVENTO_SESION, json{{"hay_sesion", false}}); });
}

PuertosMotor puertos_motor(Plataforma& plataforma, FabricaHttp& http, std::shared_ptr<ServiciosCuenta> cuenta) {
    auto insercion = std::make_shared<Insercion>(*plataforma.portapapeles, *plataforma.entrada,
                                                 *plataforma.campo_enfocado, plataforma.primer_plano_insercion.get(),
                                                 registrar_linea);

    auto url = servicio().url;
    while (!url.empty() && url.back() == '/') url.pop_back();
    auto entorno = std::make_shared<EntornoDictado>(
        EntornoDictado{http, url, [cuenta] { return cuenta->sesion->token_de_acceso(servicio().clave_anonima); },
                       [] { return leer_ajustes(); }});
    CuerpoDictado dictado = [entorno](Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras,
                                      Tono tono) {
        hilo_dictado(entorno, std::move(emisor), std::move(wav), std::move(palabras), std::move(tono));
    };

    PuertosMotor puertos;
    puertos.grabadora = std::make_unique<Grabadora>(*plataforma.microfono);
    puertos.programa = std::make_shared<ProgramaEnPrimerPlano>(*plataforma.primer_plano);
    puertos.insercion = insercion;
    puertos.hilos = std::make_shared<HilosMotor>(std::move(dictado), insercion, registrar_linea);
    puertos.datos = std::make_shared<DatosMotor>();
    puertos.sonidos = prestado(plataforma.sonido);
    puertos.webview = prestado(plataforma.version_webview);
    puertos.reloj = std::make_shared<RelojProceso>();
    puertos.registrar = registrar_linea;
    puertos.avisar = [](const std::string& linea) { registrar_o_avisar(linea); };
    return puertos;
}

Hecho lanzar_motor(ContextoMotor contexto, PuertosMotor puertos) {
    return lanzar_hilo("[motor] el hilo del motor",
                       [contexto = std::move(contexto), puertos = std::move(puertos)]() mutable {
                           hilo_motor(std::move(contexto), std::move(puertos));
                       });
}
