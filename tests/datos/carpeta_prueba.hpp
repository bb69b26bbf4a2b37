#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// A private per-user folder for one test: APPDATA points at a fresh temporary folder for the test's
// lifetime; the folder is removed afterwards.

inline void fijar_variable(const char* nombre, const std::string& valor) {
#ifdef _WIN32
    _putenv_s(nombre, valor.c_str());
#else
    setenv(nombre, valor.c_str(), 1);
#endif
}

inline void quitar_variable(const char* nombre) {
#ifdef _WIN32
    _putenv_s(nombre, "");
#else
    unsetenv(nombre);
#endif
}

inline std::string leer_todo(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void escribir_todo(const std::filesystem::path& ruta, const std::string& bytes) {
    std::filesystem::create_directories(ruta.parent_path());
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class CarpetaPrueba {
public:
    CarpetaPrueba() {
        std::random_device azar;
        raiz_ = std::filesystem::temp_directory_path() /
                ("sibra-prueba-" + std::to_string(azar()) + "-" + std::to_string(azar()));
        std::filesystem::create_directories(raiz_);
        fijar_variable("APPDATA", raiz_.string());
    }
    ~CarpetaPrueba() {
        std::error_code ec;
        std::filesystem::remove_all(raiz_, ec);
    }
    CarpetaPrueba(const CarpetaPrueba&) = delete;
    CarpetaPrueba& operator=(const CarpetaPrueba&) = delete;

    const std::filesystem::path& raiz() const { return raiz_; }
    std::filesystem::path carpeta() const { return raiz_ / "app.telmora.escritorio"; }
    std::filesystem::path archivo(const std::string& nombre) const { return carpeta() / nombre; }

private:
    std::filesystem::path raiz_;
};

// No per-user folder at all: none of the three variables resolves.
inline void sin_carpeta_usuario() {
    quitar_variable("APPDATA");
    quitar_variable("XDG_DATA_HOME");
    quitar_variable("HOME");
}
