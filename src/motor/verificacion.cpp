#include "motor/verificacion.hpp"

#include "comun/hilo.hpp"
#include "comun/texto.hpp"
#include "comun/unicode.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

void normalizar_texto(std::string_view texto, std::string& salida) {
    std::string uno;
    for (std::size_t p = 0; p < texto.size();) {
        char32_t c = leer_escalar(texto, p);
        if (!es_alfanumerico(c)) continue;
        if (c < 0x80) {
            salida += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            continue;
        }
        // One character at a time, as the mapping of that character alone.
        uno.clear();
        anadir_utf8(uno, c);
        salida += a_minusculas(uno);
    }
}

bool dictado_presente(std::string_view dictado, std::string_view campo, std::size_t* caracteres_campo) {
    std::string aguja;
    normalizar_texto(dictado, aguja);
    std::size_t corte = 0;
    for (std::size_t k = 0; k < LARGO_AGUJA && corte < aguja.size(); ++k) leer_escalar(aguja, corte);
    aguja.resize(corte);
    std::string normal;
    normalizar_texto(campo, normal);
    if (caracteres_campo) *caracteres_campo = contar_escalares(normal);
    return aguja.empty() || normal.find(aguja) != std::string::npos;
}

void verificar_pegado(const Emisor<std::string>& emisor_rescates, const std::string& texto, LectorCampo& lector,
                      const Registro& registrar, const LugarCampo& pegado) {
    auto log = [&](const std::string& s) {
        if (registrar) registrar(s);
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(ESPERA_VERIFICACION_MS));
    LecturaCampo campo = lector.leer_campo_y_lugar();
    if (!campo.legible) {
        const auto& terminal = campo.lugar.terminal_sin_accesibilidad ? campo.lugar.terminal_sin_accesibilidad
                                                                      : pegado.terminal_sin_accesibilidad;
        if (terminal && !campo.lugar.elemento) {
            // Nothing can tell whether it arrived, and Ctrl+V is not how this target pastes.
            log(fmt::format("[verifica] campo ilegible; terminal sin accesibilidad ({}) -> rescate", *terminal));
            emisor_rescates.enviar(texto);
            return;
        }
        log(fmt::format("[verifica] campo ilegible; se asume pegado ({})", campo.detalle));
        return;
    }
    // A field read as empty after a paste of letters or digits did not take it.
    std::size_t caracteres = 0;
    bool presente = dictado_presente(texto, campo.texto.value_or(std::string()), &caracteres);
    log(fmt::format("[verifica] campo {} chars, pegado {} ({})", caracteres,
                    presente ? "presente" : "AUSENTE -> rescate", campo.detalle));
    if (!presente) emisor_rescates.enviar(texto);
}

Hecho lanzar_verificacion(Emisor<std::string> emisor_rescates, std::string texto, std::shared_ptr<LectorCampo> lector,
                          Registro registrar) {
    if (!lector) return fallo(SIN_HILO);
    // A verification that fails hands nothing back: the paste counts as done.
    return lanzar_hilo(
        "[verifica] la verificación del pegado",
        [emisor = std::move(emisor_rescates), texto = std::move(texto), lector, registrar = std::move(registrar),
         pegado = lector->lugar_del_pegado()] { verificar_pegado(emisor, texto, *lector, registrar, pegado); });
}
