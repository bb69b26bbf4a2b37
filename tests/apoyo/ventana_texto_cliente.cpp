#include "apoyo/ventana_texto_cliente.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

VentanaTexto::VentanaTexto(const std::string& campo, std::vector<std::string> mas_argumentos) {
    char plantilla[] = "/tmp/ventana-texto-XXXXXX";
    if (char* c = mkdtemp(plantilla)) carpeta_ = c;
    std::vector<std::string> argv = {SIBRA_VENTANA_TEXTO, "--campo=" + campo, "--salida=" + carpeta_};
    for (auto& a : mas_argumentos) argv.push_back(std::move(a));
    proceso_ = std::make_unique<ProcesoPrueba>(argv);
    lista_ = proceso_->esperar_linea("LISTO", std::chrono::seconds(20)).has_value();
}

VentanaTexto::~VentanaTexto() {
    proceso_.reset();
    std::error_code e;
    if (!carpeta_.empty()) std::filesystem::remove_all(carpeta_, e);
}

bool VentanaTexto::orden(const std::string& linea) {
    proceso_->escribir_linea(linea);
    return proceso_->esperar_linea("HECHO").has_value();
}

std::string VentanaTexto::contenido(const std::string& campo) const {
    std::ifstream f(carpeta_ + "/" + campo + ".txt", std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool VentanaTexto::esperar(const std::string& campo, const std::function<bool(const std::string&)>& condicion,
                           std::chrono::milliseconds plazo) const {
    auto fin = std::chrono::steady_clock::now() + plazo;
    for (;;) {
        if (condicion(contenido(campo))) return true;
        if (std::chrono::steady_clock::now() >= fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
