#include "plataforma/http.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/multipart.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <optional>

namespace {

using Reloj = std::chrono::steady_clock;

struct CerrarInternet {
    void operator()(void* h) const { WinHttpCloseHandle(h); }
};
using Asa = std::unique_ptr<void, CerrarInternet>;

// The usual failures in words of our own (wine 8.0 has no texts for WinHTTP's codes); the code goes along.
Fallo fallo_winhttp(DWORD codigo) {
    const char* texto = nullptr;
    switch (codigo) {
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT: texto = "se agotó el tiempo de espera"; break;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: texto = "no se encontró el servidor"; break;
        case ERROR_WINHTTP_CANNOT_CONNECT: texto = "no se pudo conectar con el servidor"; break;
        case ERROR_WINHTTP_CONNECTION_ERROR: texto = "se cortó la conexión con el servidor"; break;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: texto = "el servidor dio una respuesta no válida"; break;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: texto = "la conexión segura con el servidor falló"; break;
    }
    if (texto) return fallo(std::string(texto) + " (código " + std::to_string(codigo) + ")");
    return fallo(detalle::texto_error_windows(codigo, L"winhttp.dll"));
}

Fallo tiempo_agotado() { return fallo_winhttp(ERROR_WINHTTP_TIMEOUT); }

// WinHTTP's time-outs bound each step, not the request: before the blocking calls they are set to what
// is left of the total, so a server that answers slowly, or byte by byte, still ends on time. Setting
// them costs (about a millisecond under wine 8.0), so while the body flows they are set again only every
// RENOVAR, which is then the most a request may overrun its total.
constexpr auto RENOVAR = std::chrono::milliseconds(20);

class Plazo {
public:
    Plazo(HINTERNET peticion, Reloj::time_point hasta) : peticion_(peticion), hasta_(hasta) {}

    // False once the total has run out.
    bool acotar() {
        const auto ahora = Reloj::now();
        if (ahora >= hasta_) return false;
        if (ahora - puesto_ < RENOVAR) return true;
        auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(hasta_ - ahora).count();
        resta = std::clamp<long long>(resta, 1, 0x7fffffff);  // 0 would mean no time-out at all
        const int ms = static_cast<int>(resta);
        if (!WinHttpSetTimeouts(peticion_, ms, ms, ms, ms)) return false;
        DWORD espera = static_cast<DWORD>(ms);
        WinHttpSetOption(peticion_, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera, sizeof espera);
        puesto_ = ahora;
        return true;
    }

private:
    HINTERNET peticion_;
    Reloj::time_point hasta_;
    Reloj::time_point puesto_{};
};

bool tiene_salto(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A boundary that occurs in no part.
Resultado<std::string> frontera_para(const std::vector<ParteFormulario>& partes) {
    for (;;) {
        unsigned char azar[16];
        if (BCryptGenRandom(nullptr, azar, sizeof azar, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
            return fallo("no se pudieron obtener bytes aleatorios");
        std::string f = "----------------SibraFrontera";
        for (const unsigned char b : azar) {
            f += "0123456789abcdef"[b >> 4];
            f += "0123456789abcdef"[b & 15];
        }
        bool libre = true;
        for (const auto& p : partes) libre = libre && p.contenido.find(f) == std::string::npos;
        if (libre) return f;
    }
}

std::optional<std::uint64_t> largo_anunciado(HINTERNET peticion) {
    wchar_t texto[32];
    DWORD tam = sizeof texto;
    if (!WinHttpQueryHeaders(peticion, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, texto, &tam,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    std::uint64_t n = 0;
    for (const wchar_t* c = texto; *c; ++c) {
        if (*c < L'0' || *c > L'9') return std::nullopt;
        if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        n = n * 10 + static_cast<std::uint64_t>(*c - L'0');
    }
    return n;
}

// A compressed body's announced length is that of the bytes on the wire, not of what is read.
bool codificado(HINTERNET peticion) {
    DWORD tam = 0;
    WinHttpQueryHeaders(peticion, WINHTTP_QUERY_CONTENT_ENCODING, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &tam, WINHTTP_NO_HEADER_INDEX);
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

class ClienteWinhttp final : public ClienteHttp {
public:
    ClienteWinhttp(Asa sesion, std::chrono::milliseconds limite) : sesion_(std::move(sesion)), limite_(limite) {}

    Resultado<RespuestaHttp> enviar(const PeticionHttp& p) override {
        const auto hasta = Reloj::now() + limite_;
        const std::wstring url = detalle::a_ancho(p.url);
        URL_COMPONENTS partes{};
        partes.dwStructSize = sizeof partes;
        partes.dwHostNameLength = partes.dwUrlPathLength = partes.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &partes) || partes.dwHostNameLength == 0 ||
            (partes.nScheme != INTERNET_SCHEME_HTTP && partes.nScheme != INTERNET_SCHEME_HTTPS))
            return fallo("dirección no válida: " + p.url);
        const std::wstring anfitrion(partes.lpszHostName, partes.dwHostNameLength);
        std::wstring ruta(partes.lpszUrlPath, partes.dwUrlPathLength);
        ruta.append(partes.lpszExtraInfo, partes.dwExtraInfoLength);
        if (ruta.empty()) ruta = L"/";

        std::wstring cabeceras;
        for (const auto& [nombre, valor] : p.cabeceras) {
            if (tiene_salto(nombre) || tiene_salto(valor)) return fallo("cabecera no válida: " + nombre);
            cabeceras += detalle::a_ancho(nombre + ": " + valor) + L"\r\n";
        }
        std::string cuerpo;
        const std::string* enviado = &p.cuerpo;
        if (!p.partes.empty()) {
            auto frontera = frontera_para(p.partes);
            if (!frontera) return frontera.fallo();
            cuerpo = detalle::cuerpo_multipart(p.partes, *frontera);
            enviado = &cuerpo;
            cabeceras += detalle::a_ancho("Content-Type: multipart/form-data; boundary=" + *frontera) + L"\r\n";
        } else if (!p.tipo_cuerpo.empty()) {
            if (tiene_salto(p.tipo_cuerpo)) return fallo("cabecera no válida: Content-Type");
            cabeceras += detalle::a_ancho("Content-Type: " + p.tipo_cuerpo) + L"\r\n";
        }
        if (enviado->size() > 0xffffffffu) return fallo("el cuerpo de la petición es demasiado grande");

        Asa conexion(WinHttpConnect(sesion_.get(), anfitrion.c_str(), partes.nPort, 0));
        if (!conexion) return fallo_winhttp(GetLastError());
        const std::wstring metodo = detalle::a_ancho(p.metodo);
        Asa peticion(WinHttpOpenRequest(conexion.get(), metodo.c_str(), ruta.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        partes.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
        if (!peticion) return fallo_winhttp(GetLastError());
        // Like the other platform's client: redirects are answers, not followed; compressed replies are
        // taken and decoded (the option is missing before Windows 8.1, and then nothing is asked).
        DWORD nunca = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(peticion.get(), WINHTTP_OPTION_REDIRECT_POLICY, &nunca, sizeof nunca);
        DWORD descomprimir = WINHTTP_DECOMPRESSION_FLAG_ALL;
        WinHttpSetOption(peticion.get(), WINHTTP_OPTION_DECOMPRESSION, &descomprimir, sizeof descomprimir);

        Plazo plazo(peticion.get(), hasta);
        if (!plazo.acotar()) return tiempo_agotado();
        if (!WinHttpSendRequest(peticion.get(), cabeceras.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : cabeceras.c_str(),
                                static_cast<DWORD>(cabeceras.size()), WINHTTP_NO_REQUEST_DATA, 0,
                                static_cast<DWORD>(enviado->size()), 0))
            return fallo_winhttp(GetLastError());
        // The body in pieces, so that a slow upload (a long recording) keeps to the total as well.
        for (std::size_t hecho = 0; hecho < enviado->size();) {
            if (!plazo.acotar()) return tiempo_agotado();
            const DWORD pieza = static_cast<DWORD>(std::min<std::size_t>(enviado->size() - hecho, 256 * 1024));
            DWORD escritos = 0;
            if (!WinHttpWriteData(peticion.get(), enviado->data() + hecho, pieza, &escritos))
                return fallo_winhttp(GetLastError());
            if (escritos == 0) return fallo_winhttp(ERROR_WINHTTP_CONNECTION_ERROR);
            hecho += escritos;
        }
        if (!plazo.acotar()) return tiempo_agotado();
        if (!WinHttpReceiveResponse(peticion.get(), nullptr)) return fallo_winhttp(GetLastError());

        DWORD estado = 0, tam = sizeof estado;
        if (!WinHttpQueryHeaders(peticion.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &estado, &tam, WINHTTP_NO_HEADER_INDEX))
            return fallo_winhttp(GetLastError());
        const auto anunciado = largo_anunciado(peticion.get());
        if (anunciado && *anunciado > RESPUESTA_HTTP_MAXIMA) return demasiado_grande();

        RespuestaHttp respuesta{static_cast<std::uint16_t>(estado), {}};
        char buf[65536];
        for (;;) {
            // Only what has come, as the documented read loop does: wine 8.0's read waits for the whole
            // buffer, one receive time-out at a time, so reading without asking first is wrong there.
            if (!plazo.acotar()) return tiempo_agotado();
            DWORD disponible = 0;
            if (!WinHttpQueryDataAvailable(peticion.get(), &disponible)) return fallo_winhttp(GetLastError());
            if (disponible == 0) break;
            DWORD leidos = 0;
            if (!WinHttpReadData(peticion.get(), buf, std::min<DWORD>(disponible, sizeof buf), &leidos))
                return fallo_winhttp(GetLastError());
            if (leidos == 0) break;
            if (respuesta.cuerpo.size() + leidos > RESPUESTA_HTTP_MAXIMA) return demasiado_grande();
            respuesta.cuerpo.append(buf, leidos);
        }
        // WinHTTP ends a body cut short by the server as if it were whole.
        if (anunciado && !codificado(peticion.get()) && respuesta.cuerpo.size() != *anunciado)
            return fallo("la conexión se cortó antes del final de la respuesta");
        return respuesta;
    }

private:
    static Fallo demasiado_grande() { return fallo("la respuesta del servidor es demasiado grande"); }

    Asa sesion_;
    std::chrono::milliseconds limite_;
};

class FabricaWinhttp final : public FabricaHttp {
public:
    Resultado<std::unique_ptr<ClienteHttp>> cliente(std::chrono::milliseconds limite_total) override {
        // The system's proxy settings; the automatic kind exists from Windows 8.1 on.
        Asa sesion(WinHttpOpen(L"Sibra", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
        if (!sesion)
            sesion.reset(WinHttpOpen(L"Sibra", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
        if (!sesion)
            return fallo("no se pudo iniciar el cliente HTTPS: " + detalle::texto_error_windows(GetLastError()));
        return std::unique_ptr<ClienteHttp>(std::make_unique<ClienteWinhttp>(std::move(sesion), limite_total));
    }
};

}  // namespace

std::unique_ptr<FabricaHttp> crear_fabrica_http() { return std::make_unique<FabricaWinhttp>(); }
