#include "plataforma/http.hpp"

#include "plataforma/fabrica.hpp"

#include <curl/curl.h>

#include <mutex>

namespace {

struct Recepcion {
    std::string cuerpo;
    bool excedida = false;
};

size_t recibir(char* datos, size_t tam, size_t n, void* usuario) {
    auto* r = static_cast<Recepcion*>(usuario);
    const size_t total = tam * n;
    if (r->cuerpo.size() + total > RESPUESTA_HTTP_MAXIMA) {
        r->excedida = true;
        return 0;  // curl ends the transfer with a write error
    }
    r->cuerpo.append(datos, total);
    return total;
}

struct BorrarCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct BorrarLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct BorrarMime {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

class ClienteCurl final : public ClienteHttp {
public:
    explicit ClienteCurl(std::chrono::milliseconds limite) : limite_(limite) {}

    Resultado<RespuestaHttp> enviar(const PeticionHttp& p) override {
        std::unique_ptr<CURL, BorrarCurl> c(curl_easy_init());
        if (!c) return fallo("no se pudo preparar la conexión");
        char error[CURL_ERROR_SIZE] = {};
        Recepcion recepcion;
        curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(c.get(), CURLOPT_URL, p.url.c_str());
        curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limite_.count()));
        curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, recibir);
        curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &recepcion);
        curl_easy_setopt(c.get(), CURLOPT_ACCEPT_ENCODING, "");

        curl_slist* lista = nullptr;
        for (const auto& [nombre, valor] : p.cabeceras)
            lista = curl_slist_append(lista, (nombre + ": " + valor).c_str());
        if (p.partes.empty() && !p.tipo_cuerpo.empty())
            lista = curl_slist_append(lista, ("Content-Type: " + p.tipo_cuerpo).c_str());
        // curl would otherwise send "Expect: 100-continue" and wait for it on larger bodies.
        lista = curl_slist_append(lista, "Expect:");
        std::unique_ptr<curl_slist, BorrarLista> cabeceras(lista);
        curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, cabeceras.get());

        std::unique_ptr<curl_mime, BorrarMime> mime;
        if (!p.partes.empty()) {
            mime.reset(curl_mime_init(c.get()));
            for (const auto& parte : p.partes) {
                curl_mimepart* m = curl_mime_addpart(mime.get());
                curl_mime_name(m, parte.nombre.c_str());
                curl_mime_data(m, parte.contenido.data(), parte.contenido.size());
                if (!parte.archivo.empty()) curl_mime_filename(m, parte.archivo.c_str());
                if (!parte.tipo.empty()) curl_mime_type(m, parte.tipo.c_str());
            }
            curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime.get());
        } else if (p.metodo == "POST") {
            curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
            curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, p.cuerpo.data());
            curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.cuerpo.size()));
        }
        if (p.metodo != "GET" && p.metodo != "POST") curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, p.metodo.c_str());

        const CURLcode r = curl_easy_perform(c.get());
        if (recepcion.excedida) return fallo(RESPUESTA_HTTP_ENORME);
        if (r != CURLE_OK) return fallo(error[0] ? std::string(error) : std::string(curl_easy_strerror(r)));
        long estado = 0;
        curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &estado);
        return RespuestaHttp{static_cast<std::uint16_t>(estado), std::move(recepcion.cuerpo)};
    }

private:
    std::chrono::milliseconds limite_;
};

class FabricaCurl final : public FabricaHttp {
public:
    Resultado<std::unique_ptr<ClienteHttp>> cliente(std::chrono::milliseconds limite_total) override {
        static std::once_flag una_vez;
        static CURLcode inicio = CURLE_OK;
        std::call_once(una_vez, [] { inicio = curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (inicio != CURLE_OK)
            return fallo(std::string("no se pudo iniciar el cliente HTTPS: ") + curl_easy_strerror(inicio));
        return std::unique_ptr<ClienteHttp>(std::make_unique<ClienteCurl>(limite_total));
    }
};

}  // namespace

std::unique_ptr<FabricaHttp> crear_fabrica_http() { return std::make_unique<FabricaCurl>(); }
