#include "datos/comandos.hpp"

#include "comun/hilo.hpp"
#include "datos/ajustes.hpp"
#include "datos/cuenta.hpp"
#include "datos/diccionario.hpp"
#include "datos/estadisticas.hpp"
#include "datos/google.hpp"
#include "datos/historial.hpp"
#include "datos/iconos.hpp"

#include <exception>
#include <optional>
#include <thread>

namespace {

const char* const SIN_CUENTA = "la cuenta no está disponible";

// Reads the arguments in order; the first problem is remembered and stops the reading.
class Argumentos {
public:
    Argumentos(const std::string& comando, const json& args) : comando_(comando), args_(args) {}

    std::string texto(const char* clave) {
        const json* v = buscar(clave);
        if (!v) return {};
        if (!v->is_string()) return fallar(clave, "debe ser un texto"), std::string();
        return v->get<std::string>();
    }
    std::int64_t entero(const char* clave) {
        const json* v = buscar(clave);
        if (!v) return 0;
        auto n = entero_json(*v);
        if (!n) return fallar(clave, "debe ser un número entero"), 0;
        return *n;
    }
    json cualquiera(const char* clave) {
        const json* v = buscar(clave);
        return v ? *v : json();
    }
    const std::optional<std::string>& error() const { return error_; }

private:
    const json* buscar(const char* clave) {
        if (error_) return nullptr;
        if (!args_.is_object() || !args_.contains(clave)) return fallar(clave, "falta"), nullptr;
        return &args_.at(clave);
    }
    void fallar(const char* clave, const char* problema) {
        if (!error_) error_ = error_argumento(comando_, clave, problema);
    }
    const std::string& comando_;
    const json& args_;
    std::optional<std::string> error_;
};

template <typename J>
Resultado<std::string> como_texto(Resultado<J> r) {
    if (!r) return r.fallo();
    return volcar_json(r.valor());
}

Resultado<std::string> nulo(Hecho h) {
    if (!h) return h.fallo();
    return std::string("null");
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
    static const char* const nombres[] = {
        "cuenta", "entrar", "crear_cuenta", "entrar_google", "cerrar_sesion", "estadisticas", "historial_buscar",
        "diccionario_listar", "diccionario_anadir", "diccionario_borrar", "ajustes_leer", "ajustes_guardar",
        "abrir_web", "icono_programa"};
    bool conocido = false;
    for (const char* n : nombres) conocido = conocido || c == n;
    if (!conocido) return false;

    Argumentos a(c, args);
    auto responder_una = [&](Resultado<std::string> r) { responder(std::move(r)); };
    auto sin = [&](const auto& cuerpo) -> Resultado<std::string> {
        if (!cuerpo) return fallo(SIN_CUENTA);
        return como_texto(cuerpo());
    };

    if (c == "entrar_google") {
        // The one command that may wait minutes: handed to a worker, answered from there.
        auto cuerpo = e.cuenta.entrar_google;
        auto tarea = [cuerpo, responder]() {
            try {
                responder(cuerpo ? como_texto(cuerpo()) : Resultado<std::string>(fallo(SIN_CUENTA)));
            } catch (const std::exception& ex) {
                responder(fallo(std::string("el inicio de sesión terminó de forma anormal: ") + ex.what()));
            } catch (...) {
                responder(fallo("el inicio de sesión terminó de forma anormal"));
            }
        };
        const bool lanzada = e.lanzar ? e.lanzar(tarea) : lanzar_hilo("[comandos] entrar_google", tarea).ok();
        if (!lanzada) responder(fallo(SIN_HILO));
        return true;
    }

    Resultado<std::string> r = fallo("");
    if (c == "cuenta") {
        r = sin(e.cuenta.cuenta);
    } else if (c == "entrar") {
        auto correo = a.texto("correo");
        auto contrasena = a.texto("contrasena");
        if (!a.error()) r = e.cuenta.entrar ? como_texto(e.cuenta.entrar(correo, contrasena)) : Resultado<std::string>(fallo(SIN_CUENTA));
    } else if (c == "crear_cuenta") {
        auto nombre = a.texto("nombre");
        auto correo = a.texto("correo");
        auto contrasena = a.texto("contrasena");
        if (!a.error())
            r = e.cuenta.crear_cuenta ? como_texto(e.cuenta.crear_cuenta(nombre, correo, contrasena))
                                      : Resultado<std::string>(fallo(SIN_CUENTA));
    } else if (c == "cerrar_sesion") {
        r = e.cuenta.cerrar_sesion ? como_texto(e.cuenta.cerrar_sesion()) : Resultado<std::string>(std::string("null"));
    } else if (c == "estadisticas") {
        r = como_texto(estadisticas());
    } else if (c == "historial_buscar") {
        auto texto = a.texto("texto");
        auto limite = a.entero("limite");
        if (!a.error()) r = como_texto(historial_buscar(texto, limite));
    } else if (c == "diccionario_listar") {
        r = como_texto(diccionario_listar());
    } else if (c == "diccionario_anadir") {
        auto palabra = a.texto("palabra");
        if (!a.error()) r = como_texto(diccionario_anadir(palabra));
    } else if (c == "diccionario_borrar") {
        auto palabra = a.texto("palabra");
        if (!a.error()) r = como_texto(diccionario_borrar(palabra));
    } else if (c == "ajustes_leer") {
        r = como_texto(ajustes_leer());
    } else if (c == "ajustes_guardar") {
        auto nuevas = a.cualquiera("nuevas");
        std::function<void(bool)> cambiar = e.cambiar_arranque;
        if (!cambiar) cambiar = [](bool) {};
        if (!a.error()) r = como_texto(ajustes_guardar(nuevas, cambiar));
    } else if (c == "abrir_web") {
        auto ruta = a.texto("ruta");
        if (!a.error()) {
            if (!e.navegador) r = fallo("no se pudo abrir el navegador");
            else r = nulo(abrir_web(*e.navegador, e.sitio_web, ruta));
        }
    } else if (c == "icono_programa") {
        auto ruta = a.texto("ruta");
        if (!a.error()) {
            std::optional<std::string> url = e.iconos ? url_de_icono(*e.iconos, ruta) : std::nullopt;
            r = url ? volcar_json(json(*url)) : std::string("null");  // never fails
        }
    }
    if (a.error()) r = fallo(*a.error());
    responder_una(std::move(r));
    return true;
}
