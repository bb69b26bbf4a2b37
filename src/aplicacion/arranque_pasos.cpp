#include "aplicacion/arranque.hpp"

#include "datos/ajustes.hpp"
#include "plataforma/autoarranque.hpp"

void aplicar_arranque(const json& ajustes, Autoarranque& autoarranque) {
    auto valor = ajustes.is_object() ? ajustes.find("arranque") : ajustes.end();
    if (valor != ajustes.end() && valor->is_boolean() && !valor->get<bool>()) {
        auto activo = autoarranque.activo();
        if (activo.ok() && *activo) (void)autoarranque.desactivar();
        return;
    }
    (void)autoarranque.activar();
}

bool primer_arranque(const std::optional<std::filesystem::path>& carpeta) {
    if (!carpeta) return true;
    std::error_code ec;
    auto marca = *carpeta / "saludado";
    (void)std::filesystem::status(marca, ec);
    if (!ec) return false;  // whatever has the name, even a folder
    preparar_carpeta_de(marca);
    (void)escribir_archivo_privado(marca, "");
    return true;
}
