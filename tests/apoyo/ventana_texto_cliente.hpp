#pragma once

#include "apoyo/proceso.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The target window `ventana_texto` run by a test: started with a field focused, driven through its
// orders, its fields read back from the files it writes.
class VentanaTexto {
public:
    explicit VentanaTexto(const std::string& campo, std::vector<std::string> mas_argumentos = {});
    ~VentanaTexto();

    bool lista() const { return lista_; }
    int pid() const { return proceso_->pid(); }
    // Sends an order and waits for its "HECHO".
    bool orden(const std::string& linea);
    std::string contenido(const std::string& campo) const;
    // Waits until the field's text satisfies the condition; false on time-out.
    bool esperar(const std::string& campo, const std::function<bool(const std::string&)>& condicion,
                 std::chrono::milliseconds plazo = std::chrono::seconds(5)) const;

private:
    std::string carpeta_;
    std::unique_ptr<ProcesoPrueba> proceso_;
    bool lista_ = false;
};
