#include "plataforma/windows/no_disponible.hpp"

#include "plataforma/bandeja.hpp"
#include "plataforma/escritorio.hpp"

#include <string>

namespace {

std::string no_disponible(const std::string& que) { return que + " no está disponible todavía en la versión para Windows"; }

class TecladoNoDisponible final : public FuenteTeclado {
public:
    Hecho ejecutar(OyenteTeclado&) override { return fallo(no_disponible("el teclado global")); }
    void detener() override {}
    bool esta_abajo(Tecla) override { return false; }
    void retener_d(bool) override {}
};

class MicrofonoNoDisponible final : public Microfono {
public:
    Resultado<ConfigEntrada> configuracion() override { return fallo(no_disponible("la grabación")); }
    Resultado<std::unique_ptr<FlujoEntrada>> abrir(const ConfigEntrada&, AlRecibirAudio, AlFallarAudio) override {
        return fallo(no_disponible("la grabación"));
    }
};

// Reads nothing: an empty record is what "cannot be read" means here.
class PrimerPlanoNoDisponible final : public PrimerPlano {
public:
    DatosPrimerPlano leer() override { return {}; }
};

class PortapapelesNoDisponible final : public Portapapeles {
public:
    Resultado<std::string> leer() override { return fallo(no_disponible("el portapapeles")); }
    Hecho escribir(const std::string&) override { return fallo(no_disponible("el portapapeles")); }
    std::uint64_t entregas() override { return 0; }
    void restaurar_tras_pegado(std::uint64_t, std::optional<std::string>, int) override {}
    std::optional<std::optional<std::string>> retomar_restauracion() override { return std::nullopt; }
    Resultado<std::string> leer_seleccion_primaria() override { return fallo("Windows no tiene selección primaria"); }
    Hecho escribir_seleccion(const std::string&) override { return fallo("Windows no tiene selección primaria"); }
};

// No key goes in, and the count says so.
class EntradaNoDisponible final : public EntradaSintetica {
public:
    int enviar(std::span<const PulsacionSintetica>) override { return 0; }
};

class CampoEnfocadoNoDisponible final : public CampoEnfocado {
public:
    std::optional<DatosCampo> consultar(bool, std::size_t) override { return std::nullopt; }
};

// Failures to play are dropped by contract.
class SonidoNoDisponible final : public ReproductorSonido {
public:
    void reproducir(std::span<const std::uint8_t>) override {}
};

}  // namespace

std::unique_ptr<FuenteTeclado> crear_teclado_no_disponible() { return std::make_unique<TecladoNoDisponible>(); }
std::unique_ptr<Microfono> crear_microfono_no_disponible() { return std::make_unique<MicrofonoNoDisponible>(); }
std::unique_ptr<PrimerPlano> crear_primer_plano_no_disponible() { return std::make_unique<PrimerPlanoNoDisponible>(); }
std::unique_ptr<Portapapeles> crear_portapapeles_no_disponible() { return std::make_unique<PortapapelesNoDisponible>(); }
std::unique_ptr<EntradaSintetica> crear_entrada_no_disponible() { return std::make_unique<EntradaNoDisponible>(); }
std::unique_ptr<CampoEnfocado> crear_campo_enfocado_no_disponible() {
    return std::make_unique<CampoEnfocadoNoDisponible>();
}
std::unique_ptr<ReproductorSonido> crear_sonido_no_disponible() { return std::make_unique<SonidoNoDisponible>(); }

Resultado<std::unique_ptr<IconoBandeja>> crear_icono_bandeja(const OpcionesBandeja&, const std::vector<EntradaMenu>&,
                                                             std::function<void(const std::string&)>) {
    return fallo(no_disponible("el icono de la bandeja"));
}

Resultado<std::unique_ptr<AnfitrionWeb>> crear_anfitrion_web() { return fallo(no_disponible("la ventana web")); }
