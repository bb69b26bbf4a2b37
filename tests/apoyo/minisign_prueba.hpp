#pragma once

#include "comun/base64.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

// Test signing keys made with the minisign tool (no password), in a temporary folder of their own.
class ClavesMinisign {
public:
    ClavesMinisign() {
        std::random_device azar;
        carpeta_ = std::filesystem::temp_directory_path() /
                   ("sibra-minisign-" + std::to_string(azar()) + std::to_string(azar()));
        std::filesystem::create_directories(carpeta_);
        correr("minisign -G -W -q -p " + (carpeta_ / "clave.pub").string() + " -s " +
               (carpeta_ / "clave.sec").string() + " >/dev/null 2>&1");
    }
    ~ClavesMinisign() {
        std::error_code ec;
        std::filesystem::remove_all(carpeta_, ec);
    }
    ClavesMinisign(const ClavesMinisign&) = delete;
    ClavesMinisign& operator=(const ClavesMinisign&) = delete;

    // The public-key file's text, and its Base64 (the form the program is configured with).
    std::string clave_texto() const { return leer(carpeta_ / "clave.pub"); }
    std::string clave_base64() const { return a_base64(clave_texto()); }

    // The signature file of `contenido`: prehashed by default, the legacy form with `legado`.
    std::string firmar(const std::string& contenido, bool legado = false,
                       const std::string& comentario = "prueba") const {
        auto archivo = carpeta_ / "paquete";
        {
            std::ofstream f(archivo, std::ios::binary | std::ios::trunc);
            f << contenido;
        }
        auto firma = carpeta_ / "paquete.minisig";
        std::filesystem::remove(firma);
        correr(std::string("minisign -S -W -q ") + (legado ? "-l " : "") + "-s " + (carpeta_ / "clave.sec").string() +
               " -t '" + comentario + "' -x " + firma.string() + " -m " + archivo.string() + " >/dev/null 2>&1");
        return leer(firma);
    }

private:
    static void correr(const std::string& orden) {
        if (std::system(orden.c_str()) != 0) throw std::runtime_error("falló: " + orden);
    }
    static std::string leer(const std::filesystem::path& ruta) {
        std::ifstream f(ruta, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path carpeta_;
};
