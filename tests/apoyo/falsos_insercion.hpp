#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plataforma/campo_enfocado.hpp"
#include "plataforma/entrada.hpp"
#include "plataforma/portapapeles.hpp"

// Recording fakes of the clipboard, the synthetic keys and the focused field.

struct FalsoPortapapeles : Portapapeles {
    std::optional<std::string> texto;  // nothing: no text on the clipboard
    std::optional<std::string> seleccion;
    bool rechazar_escritura = false;
    std::vector<std::string> escrito;  // every write, in order
    std::optional<std::string> al_pegar;  // what the clipboard held when the keys went in

    Resultado<std::string> leer() override {
        if (!texto) return fallo("no hay ningún texto en el portapapeles");
        return *texto;
    }
    Hecho escribir(const std::string& t) override {
        if (rechazar_escritura) return fallo("portapapeles ocupado");
        escrito.push_back(t);
        texto = t;
        return {};
    }
    std::uint64_t entregas() override { return 0; }
    // Restores as the system without visible hand-over does: at once (the wait is the caller's).
    void restaurar_tras_pegado(std::uint64_t, std::optional<std::string> guardado, int) override {
        if (guardado) (void)escribir(*guardado);
    }
    std::optional<std::optional<std::string>> retomar_restauracion() override { return std::nullopt; }
    Resultado<std::string> leer_seleccion_primaria() override {
        if (!seleccion) return fallo("no hay selección");
        return *seleccion;
    }
    Hecho escribir_seleccion(const std::string& t) override {
        seleccion = t;
        return {};
    }
};

struct FalsaEntrada : EntradaSintetica {
    FalsoPortapapeles* portapapeles = nullptr;
    int admitidas = 1000;  // how many events of a call go in
    std::vector<PulsacionSintetica> enviadas;
    int enviar(std::span<const PulsacionSintetica> teclas) override {
        if (portapapeles) portapapeles->al_pegar = portapapeles->texto;
        int n = std::min<int>(admitidas, static_cast<int>(teclas.size()));
        enviadas.insert(enviadas.end(), teclas.begin(), teclas.begin() + n);
        return n;
    }
};

struct FalsoCampo : CampoEnfocado {
    std::optional<DatosCampo> datos;
    int consultas = 0;
    std::optional<DatosCampo> consultar(bool, std::size_t) override {
        ++consultas;
        return datos;
    }
};
