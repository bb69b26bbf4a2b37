#include "apoyo/escritorio/escritorio_prueba.hpp"

#include "apoyo/escritorio/iterar.hpp"
#include "plataforma/fabrica.hpp"

#include <cstdlib>

namespace pruebas {

marco::ConfiguracionApp configuracion_prueba() {
    marco::ConfiguracionApp c = marco::configuracion_app();
    c.permisos.push_back(
        {{"prueba-a", "prueba-b"},
         {"predeterminado", "ventana:arrastrar", "ventana:minimizar", "ventana:maximizar", "ventana:ocultar"}});
    c.permisos.push_back({{"prueba"}, {"predeterminado"}});
    c.sitio_web = "https://sitio.prueba/";
    return c;
}

AnfitrionWeb* anfitrion_real() {
    static AnfitrionWeb* anfitrion = []() -> AnfitrionWeb* {
        // What WebKitGTK needs in this container (no bubblewrap, software GL). The DMA-BUF renderer stays
        // on, as in the program: the transparent windows need it to be painted right.
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        if (!getenv("DISPLAY")) return nullptr;
        auto a = crear_anfitrion_web();
        return a ? a.valor().release() : nullptr;
    }();
    return anfitrion;
}

marco::DefinicionVentana ventana_prueba(const std::string& etiqueta, const std::string& consulta) {
    marco::DefinicionVentana d;
    d.etiqueta = etiqueta;
    d.pagina = "/prueba.html?" + consulta;
    d.titulo = "prueba " + etiqueta;
    d.ancho = 320;
    d.alto = 200;
    d.visible = true;
    return d;
}

marco::ManejadorComandos Informes::manejador(marco::ManejadorComandos resto) {
    return [this, resto](const marco::LlamadaComando& l, std::shared_ptr<marco::RespuestaComando> r) {
        if (l.comando == "informe" || l.comando == "listo") {
            std::lock_guard<std::mutex> c(candado_);
            if (l.comando == "informe") informes_.push_back(l.argumentos);
            else ++listos_;
            r->exito("null");
            return true;
        }
        return resto ? resto(l, std::move(r)) : false;
    };
}

std::vector<nlohmann::json> Informes::todos() const {
    std::lock_guard<std::mutex> c(candado_);
    return informes_;
}

int Informes::listos() const {
    std::lock_guard<std::mutex> c(candado_);
    return listos_;
}

bool Informes::esperar(AnfitrionWeb& anfitrion,
                       const std::function<bool(const std::vector<nlohmann::json>&)>& condicion, int ms) {
    return pruebas::iterar_hasta(anfitrion, [&] { return condicion(todos()); }, ms);
}

bool Informes::esperar_listos(AnfitrionWeb& anfitrion, int n, int ms) {
    return pruebas::iterar_hasta(anfitrion, [&] { return listos() >= n; }, ms);
}

}  // namespace pruebas
