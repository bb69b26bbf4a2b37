#include "marco/ventana.hpp"

#include "marco/aplicacion.hpp"

namespace marco {

void Ventana::mostrar() {
    app_.publicar_en_ui([this] { nativa_->mostrar(); });
}
void Ventana::presentar() {
    app_.publicar_en_ui([this] { nativa_->presentar(); });
}
void Ventana::ocultar() {
    app_.publicar_en_ui([this] { nativa_->ocultar(); });
}
void Ventana::poner_encima() {
    app_.publicar_en_ui([this] { nativa_->poner_encima(); });
}
void Ventana::poner_en_barra_tareas(bool si) {
    app_.publicar_en_ui([this, si] { nativa_->poner_en_barra_tareas(si); });
}
void Ventana::minimizar() {
    app_.publicar_en_ui([this] { nativa_->minimizar(); });
}
void Ventana::alternar_maximizado() {
    app_.publicar_en_ui([this] { nativa_->alternar_maximizado(); });
}
bool Ventana::visible() const { return nativa_->visible(); }
std::optional<Monitor> Ventana::monitor() const { return nativa_->monitor(); }
Hecho Ventana::mover(int x, int y) { return nativa_->mover(x, y); }

void Ventana::al_mensaje(const std::string& origen, const std::string& texto,
                         std::unique_ptr<RespuestaPagina> respuesta) {
    app_.puente_.atender(*this, origen, texto, std::move(respuesta));
}

void Ventana::al_cargar(CargaPagina estado) {
    // A page that is loading again (reload, crashed web process) has lost its listeners: hold the
    // events until it is back. A page is ready once it has loaded or has spoken to the bridge.
    if (!nativa_) return;  // still being built
    if (estado == CargaPagina::Empezada) cola_.reiniciar();
    else if (app_.puente_.es_propio(nativa_->direccion())) cola_.marcar_lista();
}

bool Ventana::al_navegar(const std::string& direccion, bool ventana_nueva) {
    return app_.navegar(direccion, ventana_nueva);
}

void Ventana::al_pedir_cierre() {
    if (app_.al_cerrar_) app_.al_cerrar_(*this);
    else nativa_->ocultar();
}

}  // namespace marco
