#include "aplicacion/actualizador.hpp"

#include "aplicacion/minisign.hpp"
#include "comun/json.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"
#include "plataforma/proceso.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

constexpr auto LIMITE_MANIFIESTO = std::chrono::seconds(30);
constexpr auto LIMITE_PAQUETE = std::chrono::minutes(5);

struct Version {
    std::vector<std::uint64_t> nucleo;
    std::vector<std::string> previa;  // pre-release identifiers
};

bool solo_digitos(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> partir(const std::string& s, char separador) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (true) {
        std::size_t fin = s.find(separador, inicio);
        partes.push_back(s.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio));
        if (fin == std::string::npos) break;
        inicio = fin + 1;
    }
    return partes;
}

std::optional<Version> leer_version(const std::string& texto) {
    std::string resto = texto.substr(0, texto.find('+'));
    std::string nucleo = resto.substr(0, resto.find('-'));
    Version v;
    auto numeros = partir(nucleo, '.');
    if (numeros.size() != 3) return std::nullopt;
    for (const auto& n : numeros) {
        if (!solo_digitos(n) || n.size() > 18) return std::nullopt;
        v.nucleo.push_back(std::stoull(n));
    }
    if (resto.size() > nucleo.size()) {
        v.previa = partir(resto.substr(nucleo.size() + 1), '.');
        for (const auto& p : v.previa) {
            if (p.empty()) return std::nullopt;
            for (char c : p)
                if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
                    return std::nullopt;
        }
    }
    return v;
}

int comparar_identificador(const std::string& a, const std::string& b) {
    bool na = solo_digitos(a), nb = solo_digitos(b);
    if (na && nb) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // numbers of any length
        return a == b ? 0 : (a < b ? -1 : 1);
    }
    if (na != nb) return na ? -1 : 1;
    return a == b ? 0 : (a < b ? -1 : 1);
}

std::string minusculas(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Nothing: the server answered 204 (no content).
Resultado<std::optional<std::string>> traer(FabricaHttp& http, const std::string& url, std::chrono::milliseconds limite,
                                            std::size_t maximo, const char* que) {
    auto cliente = http.cliente(limite);
    if (!cliente) return cliente.fallo();
    PeticionHttp peticion;
    peticion.url = url;
    auto respuesta = (*cliente)->enviar(peticion);
    if (!respuesta) return respuesta.fallo();
    if (respuesta->estado == 204) return std::optional<std::string>();
    if (respuesta->estado < 200 || respuesta->estado > 299)
        return fallo(fmt::format("el servidor respondió {}", respuesta->estado));
    if (respuesta->cuerpo.size() > maximo) return fallo(fmt::format("{} pasa de {} bytes", que, maximo));
    return std::optional<std::string>(std::move(respuesta->cuerpo));
}

std::string texto_de(const json& objeto, const char* clave) {
    auto it = objeto.find(clave);
    return it != objeto.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<int> comparar_versiones(const std::string& a, const std::string& b) {
    auto va = leer_version(a), vb = leer_version(b);
    if (!va || !vb) return std::nullopt;
    if (va->nucleo != vb->nucleo) return va->nucleo < vb->nucleo ? -1 : 1;
    if (va->previa.empty() || vb->previa.empty()) {
        if (va->previa.empty() == vb->previa.empty()) return 0;
        return va->previa.empty() ? 1 : -1;  // a release comes after its pre-releases
    }
    for (std::size_t i = 0; i < std::min(va->previa.size(), vb->previa.size()); ++i)
        if (int c = comparar_identificador(va->previa[i], vb->previa[i]); c != 0) return c;
    if (va->previa.size() == vb->previa.size()) return 0;
    return va->previa.size() < vb->previa.size() ? -1 : 1;
}

bool direccion_segura(const std::string& url) {
    std::string u = minusculas(url);
    if (u.rfind("https://", 0) == 0) return u.size() > 8;
    if (u.rfind("http://", 0) != 0) return false;
    std::string autoridad = u.substr(7, u.find_first_of("/?#", 7) - 7);
    if (autoridad.find('@') != std::string::npos) return false;
    std::string anfitrion = autoridad;
    if (!anfitrion.empty() && anfitrion.front() == '[') {
        anfitrion = anfitrion.substr(0, anfitrion.find(']') + 1);
    } else {
        anfitrion = anfitrion.substr(0, anfitrion.find(':'));
    }
    return anfitrion == "127.0.0.1" || anfitrion == "localhost" || anfitrion == "[::1]";
}

Resultado<std::optional<Actualizacion>> leer_manifiesto(const std::string& cuerpo, const std::string& version_actual,
                                                        const std::string& plataforma) {
    auto manifiesto = leer_json(cuerpo);
    if (!manifiesto || !manifiesto->is_object()) return fallo("el manifiesto no se puede leer");
    Actualizacion nueva;
    nueva.version = texto_de(*manifiesto, "version");
    auto comparacion = comparar_versiones(nueva.version, version_actual);
    if (!comparacion) return fallo("la versión del manifiesto no es válida");
    if (*comparacion <= 0) return std::optional<Actualizacion>();

    const json* entrada = &*manifiesto;
    if (auto plataformas = manifiesto->find("platforms");
        plataformas != manifiesto->end() && plataformas->is_object()) {
        auto propia = plataformas->find(plataforma);
        if (propia == plataformas->end() || !propia->is_object())
            return fallo("el manifiesto no trae paquete para " + plataforma);
        entrada = &*propia;
    }
    nueva.url = texto_de(*entrada, "url");
    nueva.firma = texto_de(*entrada, "signature");
    if (nueva.url.empty()) return fallo("el manifiesto no trae paquete para " + plataforma);
    if (nueva.firma.empty()) return fallo("el paquete no está firmado");
    if (!direccion_segura(nueva.url)) return fallo("la dirección del paquete no es https");
    return std::optional<Actualizacion>(std::move(nueva));
}

Actualizador::Actualizador(OpcionesActualizador opciones, FabricaHttp& http, Firmas& firmas)
    : opciones_(std::move(opciones)), http_(http), firmas_(firmas) {}

Resultado<std::optional<Actualizacion>> Actualizador::comprobar() {
    if (!direccion_segura(opciones_.url_manifiesto)) return fallo("la dirección de las actualizaciones no es https");
    auto cuerpo = traer(http_, opciones_.url_manifiesto, LIMITE_MANIFIESTO, opciones_.maximo_manifiesto,
                        "el manifiesto");
    if (!cuerpo) return cuerpo.fallo();
    if (!cuerpo->has_value()) return std::optional<Actualizacion>();
    return leer_manifiesto(**cuerpo, opciones_.version_actual, opciones_.plataforma);
}

Hecho Actualizador::descargar_e_instalar(const Actualizacion& actualizacion) {
    if (!direccion_segura(actualizacion.url)) return fallo("la dirección del paquete no es https");
    if (opciones_.ejecutable.empty()) return fallo("no se sabe dónde está el ejecutable");
    auto paquete = traer(http_, actualizacion.url, LIMITE_PAQUETE, opciones_.maximo_paquete, "el paquete");
    if (!paquete) return paquete.fallo();
    if (!paquete->has_value() || (*paquete)->empty()) return fallo("el paquete está vacío");
    const std::string& bytes = **paquete;
    auto firma = verificar_minisign(firmas_, opciones_.clave_publica, actualizacion.firma, bytes);
    if (!firma) return firma;
    return reemplazar_ejecutable(opciones_.ejecutable, bytes);
}

std::string texto_instalada() { return "[actualizador] instalada; reinicio"; }

void comprobar_actualizacion(std::shared_ptr<const ServiciosActualizacion> servicios) {
    auto actualizador = servicios->actualizador();
    if (!actualizador) return;
    auto comprobacion = (*actualizador)->comprobar();
    if (!comprobacion) {
        servicios->registrar("[actualizador] no se pudo comprobar: " + comprobacion.error());
        return;
    }
    if (!comprobacion->has_value()) return;
    Actualizacion nueva = std::move(**comprobacion);
    servicios->registrar(fmt::format("[actualizador] hay {}; se pregunta", nueva.version));
    Pregunta pregunta{
        "Actualización de Sibra",
        fmt::format(
            "Hay una versión nueva de Sibra ({}).\n\nSe descarga y se instala sola; tardará menos de un minuto.",
            nueva.version),
        "Actualizar ahora",
        "Más tarde",
    };
    servicios->dialogos->preguntar(
        pregunta, [servicios, nueva](bool aceptada) { responder_aviso_actualizacion(servicios, nueva, aceptada); });
}

void responder_aviso_actualizacion(std::shared_ptr<const ServiciosActualizacion> servicios, Actualizacion actualizacion,
                                   bool aceptada) {
    if (!aceptada) {
        servicios->registrar("[actualizador] el usuario dijo mas tarde");
        return;
    }
    servicios->lanzar(
        [servicios, actualizacion = std::move(actualizacion)] { instalar_actualizacion(servicios, actualizacion); });
}

void instalar_actualizacion(std::shared_ptr<const ServiciosActualizacion> servicios,
                            const Actualizacion& actualizacion) {
    auto actualizador = servicios->actualizador();
    Hecho hecho = actualizador ? (*actualizador)->descargar_e_instalar(actualizacion) : Hecho(actualizador.fallo());
    if (!hecho) {
        servicios->registrar("[actualizador] fallo al instalar: " + hecho.error());
        return;
    }
    servicios->registrar(texto_instalada());
    servicios->reiniciar();
}
