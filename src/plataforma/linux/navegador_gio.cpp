// The default browser through GIO's handler for the address's scheme; never through a shell.
#include "plataforma/navegador.hpp"

#include "plataforma/fabrica.hpp"

#include <gio/gio.h>

namespace {

class NavegadorGio final : public Navegador {
public:
    std::optional<int> abrir(const std::string& direccion) override {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(direccion.c_str(), nullptr, &error)) return std::nullopt;
        int codigo = error ? error->code : -1;
        if (error) g_error_free(error);
        return codigo;
    }
};

}  // namespace

std::unique_ptr<Navegador> crear_navegador() { return std::make_unique<NavegadorGio>(); }
