#include "motor/datos_motor.hpp"

#include "datos/ajustes.hpp"
#include "datos/diccionario.hpp"
#include "datos/historial.hpp"

namespace {

class HistorialMotor final : public PuertoHistorial {
public:
    explicit HistorialMotor(Base base) : base_(std::move(base)) {}
    Resultado<std::vector<std::string>> listar_palabras() override { return ::listar_palabras(base_); }
    Resultado<bool> anadir_palabra(const std::string& palabra) override { return ::anadir_palabra(base_, palabra); }
    Hecho guardar_dictado(const std::string& texto, std::int64_t palabras, const ContextoPrograma& p) override {
        return ::guardar_dictado(base_, texto, palabras, p.programa, p.titulo, p.ruta);
    }

private:
    Base base_;
};

}  // namespace

std::unique_ptr<PuertoHistorial> DatosMotor::abrir_historial() {
    Resultado<Base> base = ::abrir_historial();
    if (!base) return nullptr;
    return std::make_unique<HistorialMotor>(std::move(base).valor());
}

bool DatosMotor::sonidos_activos() { return ajuste_sonidos(leer_ajustes()); }

bool DatosMotor::proponer_palabras() { return ajuste_proponer_palabras(leer_ajustes()); }
