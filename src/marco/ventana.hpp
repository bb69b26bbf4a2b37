#pragma once

#include "comun/resultado.hpp"
#include "marco/puente.hpp"
#include "plataforma/escritorio.hpp"

#include <memory>
#include <optional>
#include <string>

namespace marco {

class Aplicacion;

// One web window of the application. The operations marked "any thread" are handed to the UI
// thread (run at once when called there), in the order of the calls.
class Ventana final : public VentanaPuente, private ReceptorVentana {
public:
    const std::string& etiqueta() const override { return etiqueta_; }

    // Any thread.
    void mostrar();    // never activates a window that is not focusable
    void presentar();  // shows, raises and focuses it
    void ocultar();
    void poner_encima();
    void poner_en_barra_tareas(bool si);
    void minimizar();
    void alternar_maximizado();

    // UI thread only.
    bool visible() const;
    std::optional<Monitor> monitor() const;
    Hecho mover(int x, int y);  // physical pixels
    bool pagina_lista() const { return cola_.lista(); }
    VentanaNativa& nativa() override { return *nativa_; }

private:
    friend class Aplicacion;
    Ventana(Aplicacion& app, AnfitrionWeb& anfitrion, std::string etiqueta)
        : app_(app), etiqueta_(std::move(etiqueta)), cola_(anfitrion) {}

    void al_mensaje(const std::string& origen, const std::string& texto,
                    std::unique_ptr<RespuestaPagina> respuesta) override;
    void al_cargar(CargaPagina estado) override;
    bool al_navegar(const std::string& direccion, bool ventana_nueva) override;
    void al_pedir_cierre() override;
    ColaEventos& cola() override { return cola_; }

    Aplicacion& app_;
    std::string etiqueta_;
    std::unique_ptr<VentanaNativa> nativa_;
    ColaEventos cola_;  // events held until the page is ready
};

}  // namespace marco
