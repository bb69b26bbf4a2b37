#include "plataforma/navegador.hpp"

#include <gio/gio.h>

namespace {

class NavegadorGio final : public Navegador {
public:
    Hecho abrir(const std::string& url) override {
        GError* err = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) return {};
        std::string texto = "no se pudo abrir el navegador (";
        texto += err && err->message ? err->message : "error desconocido";
        texto += ")";
        if (err) g_error_free(err);
        return fallo(std::move(texto));
    }
};

}  // namespace

std::unique_ptr<Navegador> crear_navegador() { return std::make_unique<NavegadorGio>(); }
