#include "datos/comandos.hpp"

#include "comun/hilo.hpp"
#include "datos/ajustes.hpp"
#include "datos/cuenta.hpp"
#include "datos/diccionario.hpp"
#include "datos/estadisticas.hpp"
#include "datos/google.hpp"
#include "datos/historial.hpp"
#include "datos/iconos.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace {

const char* const SIN_CUENTA = "la cuenta no está disponible";

template <typename J>
Resultado<std::string> como_texto(Resultado<J> r) {
    if (!r) return r.fallo();
    return volcar_json(r.valor());
}

Resultado<std::string> nulo(Hecho h) {
    if (!h) return h.fallo();
    return std::string("null");
}

// An account body's reply, or SIN_CUENTA when there is no such body.
template <typename F, typename... A>
Resultado<std::string> con_cuerpo(const F& cuerpo, A&&... argumentos) {
    if (!cuerpo) return fallo(SIN_CUENTA);
    return como_texto(cuerpo(std::forward<A>(argumentos)...));
}

enum class Tipo { Texto, Entero, Cualquiera };

struct Argumento {
    const char* clave = nullptr;  // null: no more arguments
    Tipo tipo = Tipo::Texto;
};

// A body sees only arguments that passed the check.
using Cuerpo = Resultado<std::string> (*)(const EntornoComandos& entorno, const json& args);

struct Comando {
    const char* nombre;
    std::array<Argumento, 3> argumentos;  // checked in this order; the first problem is the answer
    Cuerpo cuerpo;
    // Set for a body that may wait minutes: it runs off the calling thread, and this is its answer
    // when it ends by an exception.
    const char* anormal = nullptr;
};

std::string texto(const json& args, const char* clave) { return args.at(clave).get<std::string>(); }
std::int64_t entero(const json& args, const char* clave) { return *entero_json(args.at(clave)); }

constexpr Comando COMANDOS[] = {
    {"cuenta", {}, [](const EntornoComandos& e, const json&) { return con_cuerpo(e.cuenta.cuenta); }},
    {"entrar",
     {{{"correo"}, {"contrasena"}}},
     [](const EntornoComandos& e, const json& a) {
         return con_cuerpo(e.cuenta.entrar, texto(a, "correo"), texto(a, "contrasena"));
     }},
    {"crear_cuenta",
     {{{"nombre"}, {"correo"}, {"contrasena"}}},
     [](const EntornoComandos& e, const json& a) {
         return con_cuerpo(e.cuenta.crear_cuenta, texto(a, "nombre"), texto(a, "correo"), texto(a, "contrasena"));
     }},
    {"entrar_google",
     {},
     [](const EntornoComandos& e, const json&) { return con_cuerpo(e.cuenta.entrar_google); },
     "el inicio de sesión terminó de forma anormal"},
    {"cerrar_sesion",
     {},
     [](const EntornoComandos& e, const json&) {
         if (!e.cuenta.cerrar_sesion) return Resultado<std::string>(std::string("null"));
         return como_texto(e.cuenta.cerrar_sesion());
     }},
    {"estadisticas", {}, [](const EntornoComandos&, const json&) { return como_texto(estadisticas()); }},
    {"historial_buscar",
     {{{"texto"}, {"limite", Tipo::Entero}}},
     [](const EntornoComandos&, const json& a) {
         return como_texto(historial_buscar(texto(a, "texto"), entero(a, "limite")));
     }},
    {"diccionario_listar", {}, [](const EntornoComandos&, const json&) { return como_texto(diccionario_listar()); }},
    {"diccionario_anadir",
     {{{"palabra"}}},
     [](const EntornoComandos&, const json& a) { return como_texto(diccionario_anadir(texto(a, "palabra"))); }},
    {"diccionario_borrar",
     {{{"palabra"}}},
     [](const EntornoComandos&, const json& a) { return como_texto(diccionario_borrar(texto(a, "palabra"))); }},
    {"ajustes_leer", {}, [](const EntornoComandos&, const json&) { return como_texto(ajustes_leer()); }},
    {"ajustes_guardar",
     {{{"nuevas", Tipo::Cualquiera}}},
     [](const EntornoComandos& e, const json& a) {
         std::function<void(bool)> cambiar = e.cambiar_arranque;
         if (!cambiar) cambiar = [](bool) {};
         return como_texto(ajustes_guardar(a.at("nuevas"), cambiar));
     }},
    {"abrir_web",
     {{{"ruta"}}},
     [](const EntornoComandos& e, const json& a) {
         if (!e.navegador) return Resultado<std::string>(fallo("no se pudo abrir el navegador"));
         return nulo(abrir_web(*e.navegador, e.sitio_web, texto(a, "ruta")));
     }},
    {"icono_programa",
     {{{"ruta"}}},
     [](const EntornoComandos& e, const json& a) {
         std::optional<std::string> url = e.iconos ? url_de_icono(*e.iconos, texto(a, "ruta")) : std::nullopt;
         return Resultado<std::string>(url ? volcar_json(json(*url)) : std::string("null"));  // never fails
     }},
};

std::optional<std::string> error_de_argumentos(const Comando& c, const json& args) {
    for (const Argumento& a : c.argumentos) {
        if (!a.clave) break;
        if (!args.is_object() || !args.contains(a.clave)) return error_argumento(c.nombre, a.clave, "falta");
        const json& v = args.at(a.clave);
        if (a.tipo == Tipo::Texto && !v.is_string()) return error_argumento(c.nombre, a.clave, "debe ser un texto");
        if (a.tipo == Tipo::Entero && !entero_json(v))
            return error_argumento(c.nombre, a.clave, "debe ser un número entero");
    }
    return std::nullopt;
}

}  // namespace

CuerposCuenta cuerpos_cuenta(Sesion& sesion) {
    CuerposCuenta c;
    c.cuenta = [&sesion] { return comando::cuenta(sesion); };
    c.entrar = [&sesion](const std::string& correo, const std::string& contrasena) {
        return comando::entrar(sesion, correo, contrasena);
    };
    c.crear_cuenta = [&sesion](const std::string& nombre, const std::string& correo, const std::string& contrasena) {
        return comando::crear_cuenta(sesion, nombre, correo, contrasena);
    };
    c.entrar_google = [&sesion] { return comando::entrar_google(sesion); };
    c.cerrar_sesion = [&sesion] { return comando::cerrar_sesion(sesion); };
    return c;
}

std::string error_argumento(const std::string& comando, const std::string& clave, const std::string& problema) {
    return "argumento " + clave + " del comando " + comando + ": " + problema;
}

bool despachar_comando(const EntornoComandos& e, const std::string& c, const json& args, ResponderComando responder) {
    const Comando* comando = nullptr;
    for (const Comando& fila : COMANDOS)
        if (c == fila.nombre) comando = &fila;
    if (!comando) return false;

    if (auto error = error_de_argumentos(*comando, args)) {
        responder(fallo(*error));
        return true;
    }
    if (!comando->anormal) {
        responder(comando->cuerpo(e, args));
        return true;
    }
    // Answered from a worker; it keeps its own copy of what the body reads.
    auto tarea = [entorno = e, args, cuerpo = comando->cuerpo, anormal = std::string(comando->anormal), responder]() {
        try {
            responder(cuerpo(entorno, args));
        } catch (const std::exception& ex) {
            responder(fallo(anormal + ": " + ex.what()));
        } catch (...) {
            responder(fallo(anormal));
        }
    };
    const bool lanzada = e.lanzar ? e.lanzar(tarea) : lanzar_hilo("[comandos] " + c, tarea).ok();
    if (!lanzada) responder(fallo(SIN_HILO));
    return true;
}
