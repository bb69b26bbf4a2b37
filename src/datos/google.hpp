#pragma once

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "datos/sesion.hpp"

#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class Cripto;
class EscuchaLocal;

// Sign-in with Google through the user's browser: PKCE, a loopback listener for the return, and either a
// code exchanged for tokens or tokens handed back directly.

struct ParPkce {
    std::string verificador;
    std::string desafio;
};

// What one request to the loopback listener brings.
struct RespuestaNavegador {
    enum class Tipo { Codigo, Tokens, Fallo, SinDatos, Ignorada };
    Tipo tipo = Tipo::Ignorada;
    std::string texto;  // the code, or the error
    std::string acceso;
    std::string refresco;
    std::int64_t expira_en = 3600;
};

// The bridge page turns data after "#" (which a browser never sends) into a query on the same path.
extern const std::string_view PAGINA_PUENTE;
extern const std::string_view PAGINA_YA_ESTA;

inline constexpr std::uint16_t PUERTOS_GOOGLE[] = {1421, 1422, 1423, 1424};

struct LimitesGoogle {
    std::vector<std::uint16_t> puertos = std::vector<std::uint16_t>(std::begin(PUERTOS_GOOGLE),
                                                                    std::end(PUERTOS_GOOGLE));
    std::chrono::milliseconds espera_total{std::chrono::seconds(180)};
    std::chrono::milliseconds sondeo{120};
    std::chrono::milliseconds lectura{std::chrono::seconds(2)};
    std::size_t linea_maxima = 8192;
};

ParPkce generar_pkce(const std::string& bytes, Cripto& cripto);

// `ruta` is the path of the return address made for this sign-in; a request for any other path is
// ignored, so only the browser sent back by the service is heard.
RespuestaNavegador leer_peticion_navegador(std::string_view linea, std::string_view ruta);

// Serves the listener until a code, tokens or an error arrive, or until the deadline.
Resultado<RespuestaNavegador> esperar_codigo(EscuchaLocal& escucha, std::chrono::steady_clock::time_point limite,
                                             std::string_view ruta, const LimitesGoogle& limites);

Resultado<Tokens> canjear_codigo_pkce(Sesion& sesion, const std::string& codigo, const std::string& verificador,
                                      const std::string& clave);
Resultado<Tokens> obtener_tokens_google(Sesion& sesion, const std::string& base, const std::string& clave,
                                        const LimitesGoogle& limites = {});
Hecho completar_google(Sesion& sesion, const std::string& clave, const LimitesGoogle& limites = {});

namespace comando {
// Blocks for up to three minutes plus the code exchange: run it on a worker, never on the UI thread.
Resultado<json> entrar_google(Sesion& sesion, const LimitesGoogle& limites = {});
}  // namespace comando
