#pragma once

#include "comun/resultado.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// HTTPS client. Callers build a client with its total time-out and send requests through it.

// One part of a multipart/form-data body. `archivo` empty: a plain field without a filename.
struct ParteFormulario {
    std::string nombre;
    std::string contenido;
    std::string archivo;
    std::string tipo;  // content type of the part; empty: none is sent
};

struct PeticionHttp {
    std::string metodo = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> cabeceras;
    // Either a body with its content type, or the parts of a multipart body (then `cuerpo` is ignored).
    std::string cuerpo;
    std::string tipo_cuerpo;
    std::vector<ParteFormulario> partes;
};

// The service answered: any status, with the body as received (empty when it could not be read).
struct RespuestaHttp {
    std::uint16_t estado = 0;
    std::string cuerpo;
};

// Replies larger than this are treated as a failed request rather than held in memory; the failure's text
// is then RESPUESTA_HTTP_ENORME, which callers tell apart from a request that got no answer.
inline constexpr std::size_t RESPUESTA_HTTP_MAXIMA = 16u * 1024u * 1024u;
inline constexpr const char* RESPUESTA_HTTP_ENORME = "la respuesta del servidor es demasiado grande";

// The failure of a request as the user should read it: `sin_respuesta` (the caller's "no connection" text)
// unless the service did answer, with a reply too large to take.
inline std::string texto_de_fallo_http(const std::string& error, const char* sin_respuesta) {
    return error == RESPUESTA_HTTP_ENORME ? error : std::string(sin_respuesta);
}

class ClienteHttp {
public:
    virtual ~ClienteHttp() = default;
    // Blocks until the answer or the client's total time-out. A failure means the request was not sent or
    // not answered (no network, refused, time-out, TLS failure, reply too large); its text is the library's.
    // May be called from any thread, one request at a time per client.
    virtual Resultado<RespuestaHttp> enviar(const PeticionHttp& peticion) = 0;
};

class FabricaHttp {
public:
    virtual ~FabricaHttp() = default;
    // A blocking client whose every request ends within `limite_total`. Any thread.
    virtual Resultado<std::unique_ptr<ClienteHttp>> cliente(std::chrono::milliseconds limite_total) = 0;
};
