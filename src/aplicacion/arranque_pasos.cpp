#include "aplicacion/arranque.hpp"

#include "datos/ajustes.hpp"
#include "datos/carpeta.hpp"
#include "plataforma/autoarranque.hpp"

void aplicar_arranque(const json& ajustes, Autoarranque& autoarranque) {
    if (!ajuste_arranque(ajustes)) {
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
