#include "aplicacion/arranque.hpp"

#include "aplicacion/actualizador.hpp"
#include "aplicacion/bandeja.hpp"
#include "aplicacion/cableado.hpp"
#include "comun/hilo.hpp"
#include "datos/ajustes.hpp"
#include "datos/bitacora.hpp"
#include "datos/carpeta.hpp"
#include "datos/servicio.hpp"
#include "marco/aplicacion.hpp"
#include "marco/configuracion.hpp"
#include "motor/escuchas.hpp"
#include "motor/estado_motor.hpp"
#include "motor/hook.hpp"
#include "motor/ventanas.hpp"
#include "plataforma/autoarranque.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/escritorio.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/portapapeles.hpp"
#include "plataforma/proceso.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Everything that lives for the whole run. Never destroyed: threads that are never joined use it
// until the process leaves with _exit.
struct Programa {
    std::unique_ptr<Plataforma> plataforma;
    std::unique_ptr<InstanciaUnica> instancia;
    std::unique_ptr<AnfitrionWeb> anfitrion;
    marco::ConfiguracionApp configuracion = configuracion_programa();
    std::unique_ptr<marco::Aplicacion> app;
    std::shared_ptr<Autoarranque> autoarranque;
    std::shared_ptr<Dialogos> dialogos;
    std::shared_ptr<FabricaHttp> http;
    std::shared_ptr<Firmas> firmas;
    std::unique_ptr<Bandeja> bandeja;
    std::shared_ptr<ServiciosCuenta> cuenta;
    ContextoMotor contexto;
};

// A start that cannot go on: the text goes to the standard error, the log and (where a program has no
// console to show it) a message box the user closes, then the process ends.
[[noreturn]] void parar(const std::string& mensaje, int codigo = 101) {
    std::fprintf(stderr, "%s\n", mensaje.c_str());
    registrar("[arranque] " + mensaje);
    avisar_fallo_arranque(mensaje);
    terminar_proceso(codigo);
}

// Runs `tarea` on a thread of its own that nobody joins.
void lanzar(std::function<void()> tarea) {
    if (Hecho h = lanzar_hilo("[arranque] una tarea de fondo", std::move(tarea)); !h)
        registrar("[arranque] " + h.error());
}

void salir() { terminar_proceso(0); }

void reiniciar() {
    // The failure's text already says that the restart failed.
    auto hecho = reiniciar_proceso();
    registrar("[arranque] " + hecho.error());
}

std::shared_ptr<const ServiciosActualizacion> servicios_actualizacion(Programa& p) {
    auto s = std::make_shared<ServiciosActualizacion>();
    OpcionesActualizador opciones;
    opciones.url_manifiesto = p.app->configuracion().url_actualizacion;
    opciones.clave_publica = p.app->configuracion().clave_actualizacion;
    opciones.version_actual = p.app->configuracion().version;
    opciones.ejecutable = ruta_ejecutable();
    auto http = p.http;
    auto firmas = p.firmas;
    s->actualizador = [opciones, http, firmas]() -> Resultado<std::shared_ptr<Actualizador>> {
        if (!http || !firmas) return fallo("no hay cliente de actualizaciones");
        return std::make_shared<Actualizador>(opciones, *http, *firmas);
    };
    s->dialogos = p.dialogos;
    s->registrar = [](const std::string& linea) { registrar(linea); };
    s->lanzar = lanzar;
    s->reiniciar = reiniciar;
    return s;
}

std::unique_ptr<Bandeja> crear_bandeja(Programa& p) {
    ServiciosBandeja s;
    s.autoarranque = p.autoarranque;
    s.recientes = [](std::size_t limite) { return dictados_recientes(limite); };
    auto* portapapeles = p.plataforma->portapapeles.get();
    s.copiar = [portapapeles](const std::string& texto) { (void)portapapeles->escribir(texto); };
    s.guardar_ajustes = [](const json& parche) { return guardar_ajustes(parche); };
    auto* app = p.app.get();
    s.mostrar_principal = [app] { mostrar_principal(*app); };
    s.salir = salir;
    return std::make_unique<Bandeja>(std::move(s));
}

// The setup, on the UI thread once the application and its main window exist.
Hecho al_arrancar(Programa& p) {
    const auto& configuracion = p.app->configuracion();
    registrar(fmt::format("[arranque] Sibra {}", configuracion.version));

    aplicar_arranque(leer_ajustes(), *p.autoarranque);

    auto servicios = servicios_actualizacion(p);
    lanzar([servicios] { comprobar_actualizacion(servicios); });


    if (configuracion.icono_rgba.empty() || configuracion.lado_icono <= 0) parar("los iconos se generan en el build");
    p.bandeja = crear_bandeja(p);
    OpcionesBandeja opciones{
        "sibra", "Sibra", std::vector<std::uint8_t>(configuracion.icono_rgba.begin(), configuracion.icono_rgba.end()),
        configuracion.lado_icono};
    auto* bandeja = p.bandeja.get();
    auto icono = crear_icono_bandeja(opciones, bandeja->menu_bandeja(),
                                     [bandeja](const std::string& id) { bandeja->al_elegir(id); });
    if (!icono) return icono.fallo();
    bandeja->poner_icono(std::move(*icono));

    auto isla = crear_ventana_isla(*p.app);
    if (!isla) return isla.fallo();
    auto rescate = crear_ventana_rescate(*p.app);
    if (!rescate) return rescate.fallo();
    auto correccion = crear_ventana_correccion(*p.app);
    if (!correccion) return correccion.fallo();
    p.contexto.ventana_isla = std::make_shared<VentanaEmergente>(*p.app, **isla);
    p.contexto.ventana_rescate = std::make_shared<VentanaEmergente>(*p.app, **rescate);
    p.contexto.ventana_correccion = std::make_shared<VentanaEmergente>(*p.app, **correccion);

    auto eventos = iniciar_teclado(*p.plataforma->teclado);
    if (!eventos) parar(eventos.error());
    p.contexto.eventos = std::move(*eventos);

    p.contexto.saludar = primer_arranque(carpeta_aplicacion());

    auto emisores = crear_canales_motor(p.contexto);
    escuchar_botones(*p.app, std::move(emisores.botones));
    escuchar_respuestas_rescate(*p.app, std::move(emisores.respuestas_rescate));
    escuchar_respuestas_correccion(*p.app, std::move(emisores.respuestas_correccion));

    auto* bandeja_motor = p.bandeja.get();
    p.contexto.app = std::make_shared<AplicacionEscritorio>(
        *p.app, [bandeja_motor] { bandeja_motor->refrescar(); }, reiniciar);
    auto motor = lanzar_motor(std::move(p.contexto), puertos_motor(*p.plataforma, *p.http, p.cuenta));
    if (!motor) parar(motor.error());
    return {};
}

}  // namespace

int ejecutar(int argc, char** argv) {
    preparar_plataforma();
    fijar_informador(registrar_o_avisar);
    recordar_proceso(argc, argv);

    // A later launch only brings the running instance's main window forward, before any window of its own.
    auto reclamo = reclamar_instancia("mostrar");
    if (!reclamo) parar("no se pudo arrancar Sibra: " + reclamo.error());
    if (!reclamo->primaria) terminar_proceso(0);

    auto& p = *new Programa;
    p.instancia = std::move(reclamo->primaria);
    auto anfitrion = crear_anfitrion_web();
    if (!anfitrion) parar("no se pudo arrancar Sibra: " + anfitrion.error());
    p.anfitrion = std::move(*anfitrion);
    auto plataforma = crear_plataforma();
    if (!plataforma) parar("no se pudo arrancar Sibra: " + plataforma.error());
    p.plataforma = std::move(*plataforma);
    p.autoarranque = p.plataforma->autoarranque;
    p.dialogos = p.plataforma->dialogos;
    p.http = p.plataforma->http;
    p.firmas = p.plataforma->firmas;
    p.cuenta = crear_servicios_cuenta(*p.plataforma);
    Navegador* navegador = p.plataforma->navegador.get();
    p.app = std::make_unique<marco::Aplicacion>(*p.anfitrion, p.configuracion, marco::recursos_app(), navegador);
    // Closing the main window only hides it; the pop-ups are only ever hidden too.
    registrar_comandos_paginas(*p.app, p.cuenta, navegador, p.autoarranque);
    p.app->al_pedir_cierre([](marco::Ventana& ventana) { ventana.ocultar(); });
    if (auto hecho = p.app->crear_ventanas_configuradas(); !hecho) parar("no se pudo arrancar Sibra: " + hecho.error());

    if (auto hecho = al_arrancar(p); !hecho) parar("no se pudo arrancar Sibra: " + hecho.error());

    auto* app = p.app.get();
    auto* bandeja = p.bandeja.get();
    const bool control = control_de_pruebas();
    p.instancia->atender([app, bandeja, control](const std::string& pedido) -> std::string {
        if (pedido == "mostrar") {
            mostrar_principal(*app);
            return "ok";
        }
        // Whole-program tests choose tray items through the instance's socket.
        if (control && pedido.rfind("menu ", 0) == 0) {
            std::string id = pedido.substr(5);
            app->publicar_en_ui([bandeja, id] { bandeja->al_elegir(id); });
            return "ok";
        }
        return "pedido desconocido";
    });
    p.app->correr();
    terminar_proceso(0);
}
