#pragma once

#include "plataforma/campo_enfocado.hpp"
#include "plataforma/entrada.hpp"
#include "plataforma/portapapeles.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Recording fakes of the clipboard, the synthetic keys and the focused field.

struct FalsoPortapapeles : Portapapeles {
    using Portapapeles::escribir;

    std::optional<std::string> texto;                   // nothing: no text on the clipboard
    std::vector<ContenidoPortapapeles::Formato> otros;  // formats beside the text
    std::vector<std::string> omitidos;                  // what a save leaves out
    std::optional<std::string> seleccion;
    bool rechazar_escritura = false;
    // What another program, holding the clipboard while our write is refused, copies meanwhile.
    std::optional<std::string> copia_al_rechazar;
    bool vaciar_al_rechazar = false;      // a refused write that emptied the clipboard first (Windows)
    std::vector<std::string> escrito;     // every write, in order
    std::vector<ClaseTexto> clases;       // the class of each write
    std::optional<std::string> al_pegar;  // what the clipboard held when the keys went in
    std::uint64_t contador = 0;           // what cambios() answers; every write moves it
    std::uint64_t propio = 0;             // the count after our own last write: then the clipboard is ours
    std::atomic<int> guardados = 0;       // saves done (counted once each has read)
    // A restore taken over by a newer paste: retomar_restauracion hands it out once.
    std::optional<ContenidoPortapapeles> pendiente;

    Resultado<std::string> leer() override {
        if (!texto) return fallo("no hay ningún texto en el portapapeles");
        return *texto;
    }
    Resultado<ContenidoPortapapeles> guardar() override {
        ContenidoPortapapeles c;
        if (texto) c.formatos.push_back({"texto", *texto});
        c.formatos.insert(c.formatos.end(), otros.begin(), otros.end());
        c.omitidos = omitidos;
        ++guardados;
        return c;
    }
    std::uint64_t cambios() override { return contador; }
    Hecho escribir(const std::string& t, ClaseTexto clase) override {
        if (rechazar_escritura) {
            if (vaciar_al_rechazar) {
                texto.reset();
                otros.clear();
                propio = ++contador;
            }
            if (copia_al_rechazar) {
                texto = copia_al_rechazar;
                otros.clear();
                ++contador;
            }
            return fallo("portapapeles ocupado");
        }
        escrito.push_back(t);
        clases.push_back(clase);
        texto = t;
        otros.clear();
        propio = ++contador;
        return {};
    }
    Hecho reponer(const ContenidoPortapapeles& c) override {
        texto.reset();
        otros.clear();
        for (const auto& f : c.formatos) {
            if (f.nombre == "texto") texto = f.datos;
            else otros.push_back(f);
        }
        propio = ++contador;
        return {};
    }
    std::uint64_t entregas() override { return 0; }
    // Restores at once, as if the target had taken the text already; another program's copy since our
    // last write stays.
    void restaurar_tras_pegado(std::uint64_t, ContenidoPortapapeles guardado, int) override {
        if (!guardado.vacio() && contador == propio) (void)reponer(guardado);
    }
    std::optional<ContenidoPortapapeles> retomar_restauracion() override {
        return std::exchange(pendiente, std::nullopt);
    }
    bool seleccion_aparte = true;  // false: the selection is copied out with Ctrl+C, as on Windows
    bool hay_seleccion_aparte() const override { return seleccion_aparte; }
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
    // What the target copies when C is pressed: the clipboard holds it then. Nothing: nothing selected.
    std::optional<std::string> al_copiar;
    bool abajo = false;
    bool combinacion_abajo() override { return abajo; }
    int enviar(std::span<const PulsacionSintetica> teclas) override {
        if (portapapeles) portapapeles->al_pegar = portapapeles->texto;
        int n = std::min<int>(admitidas, static_cast<int>(teclas.size()));
        enviadas.insert(enviadas.end(), teclas.begin(), teclas.begin() + n);
        for (int i = 0; i < n; ++i) {
            if (teclas[i].tecla != TeclaSintetica::C || teclas[i].soltar || !portapapeles || !al_copiar) continue;
            portapapeles->texto = al_copiar;
            portapapeles->otros.clear();
            ++portapapeles->contador;
        }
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
