#include "datos/cuenta.hpp"

#include "comun/unicode.hpp"
#include "datos/servicio.hpp"
#include "plataforma/credenciales.hpp"
#include "plataforma/http.hpp"

#include <cstdint>

namespace {

constexpr const char* SANGRIA = "\n      ";

}  // namespace

json cuenta_a_json(const Cuenta& c) {
    // Sorted keys give the page's order: correo, hay_sesion, sin_red.
    return json{{"correo", c.correo}, {"hay_sesion", c.hay_sesion}, {"sin_red", c.sin_red}};
}

std::string traducir_error_cuenta(const std::string& m) {
    if (m.find("Invalid login credentials") != std::string::npos)
        return m + SANGRIA + "Si te registraste con Google, tu cuenta no tiene contraseña todavía." + SANGRIA +
               "Ponte una en " + servicio().sitio_web + "cuenta/recuperar y vuelve a intentarlo." + SANGRIA +
               "Seguirás pudiendo entrar con Google igual que antes.";
    if (m.find("already registered") != std::string::npos)
        return m + SANGRIA + "Ese correo ya tiene cuenta: entra en vez de crearla.";
    if (m.find("Email not confirmed") != std::string::npos)
        return m + SANGRIA + "Revisa tu correo y confirma la cuenta.";
    return m;
}

Resultado<bool> alta_de_cuenta(Sesion& sesion, const std::string& nombre, const std::string& correo,
                               const std::string& contrasena, const std::string& clave) {
    auto cliente = sesion.entorno().http.cliente(std::chrono::seconds(30));
    if (!cliente) return cliente.fallo();
    const json cuerpo = {{"data", {{"first_name", nombre}}}, {"email", correo}, {"password", contrasena}};
    PeticionHttp p;
    p.metodo = "POST";
    p.url = servicio().url + "/auth/v1/signup";
    p.cabeceras = {{"apikey", clave}};
    p.cuerpo = volcar_json(cuerpo);
    p.tipo_cuerpo = "application/json";
    auto r = (*cliente)->enviar(p);
    if (!r) return fallo(texto_de_fallo_http(r.error(), "sin conexión"));
    auto tokens = respuesta_tokens(r->estado, r->cuerpo, sesion.entorno().reloj());
    if (!tokens) return fallo(traducir_error_cuenta(tokens.error()));
    if (!tokens->has_value()) return false;
    auto hecho = sesion.guardar_sesion(std::move(**tokens));
    if (!hecho) return hecho.fallo();
    return true;
}

Hecho entrar_con_contrasena(Sesion& sesion, const std::string& correo, const std::string& contrasena,
                            const std::string& clave) {
    auto tokens = sesion.pedir_tokens("/auth/v1/token?grant_type=password",
                                      json{{"email", correo}, {"password", contrasena}}, clave);
    if (!tokens) return fallo(traducir_error_cuenta(tokens.error()));
    return sesion.guardar_sesion(std::move(tokens).valor());
}

Resultado<Cuenta> resumen_de_cuenta(Sesion& sesion, const std::string& clave) {
    if (!sesion.leer_credencial()) return Cuenta{"", false, false};
    auto token = sesion.token_de_acceso(clave);
    if (!token) {
        // A refused refresh has just ended the session: signed out, not offline.
        if (!sesion.leer_credencial()) return Cuenta{"", false, false};
        return Cuenta{"", true, true};
    }
    auto cliente = sesion.entorno().http.cliente(std::chrono::seconds(10));
    if (!cliente) return cliente.fallo();
    PeticionHttp p;
    p.url = servicio().url + "/functions/v1/account";
    p.cabeceras = {{"Authorization", "Bearer " + *token}};
    auto r = (*cliente)->enviar(p);
    if (!r) return Cuenta{"", true, true};
    auto j = leer_json(r->cuerpo);
    if (!j) return Cuenta{"", true, true};
    std::string correo;
    if (j->is_object())
        if (auto it = j->find("email"); it != j->end() && it->is_string()) correo = it->get<std::string>();
    return Cuenta{std::move(correo), true, false};
}

namespace comando {

Resultado<json> crear_cuenta(Sesion& sesion, const std::string& nombre, const std::string& correo,
                             const std::string& contrasena) {
    auto r = alta_de_cuenta(sesion, std::string(recortar_espacios(nombre)), std::string(recortar_espacios(correo)),
                            contrasena, servicio().clave_anonima);
    if (!r) return r.fallo();
    return json(*r);
}

Resultado<json> entrar(Sesion& sesion, const std::string& correo, const std::string& contrasena) {
    auto r = entrar_con_contrasena(sesion, std::string(recortar_espacios(correo)), contrasena,
                                   servicio().clave_anonima);
    if (!r) return r.fallo();
    return json(nullptr);
}

Resultado<json> cuenta(Sesion& sesion) {
    auto r = resumen_de_cuenta(sesion, servicio().clave_anonima);
    if (!r) return r.fallo();
    return cuenta_a_json(*r);
}

Resultado<json> cerrar_sesion(Sesion& sesion) {
    sesion.cerrar_sesion();
    return json(nullptr);
}

}  // namespace comando
