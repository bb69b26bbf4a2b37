#include "plataforma/fabrica_comun.hpp"

#include "plataforma/autoarranque.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/cripto.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/escucha.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/navegador.hpp"
#include "plataforma/proceso.hpp"
#include "plataforma/proteccion.hpp"

void crear_piezas_comunes(Plataforma& p) {
    p.credenciales = crear_credenciales();
    p.proteccion = crear_proteccion(*p.credenciales);
    p.cripto = crear_cripto();
    p.red_local = crear_red_local();
    p.iconos = crear_iconos_programa();
    p.navegador = crear_navegador();
    p.http = crear_fabrica_http();
    p.firmas = crear_firmas();
    p.autoarranque = crear_autoarranque(ruta_ejecutable());
    p.dialogos = crear_dialogos();
}
