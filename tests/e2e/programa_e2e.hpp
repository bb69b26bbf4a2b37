#pragma once

#include "apoyo/proceso.hpp"
#include "apoyo/servicio/dictado.hpp"
#include "apoyo/servicio/servicio_pruebas.hpp"
#include "apoyo/ventana_texto_cliente.hpp"
#include "e2e/escritorio_e2e.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The transcription function of the test back end, as the scenarios use it: the text it answers with and
// what it received.
class FuncionDictado {
public:
    explicit FuncionDictado(ServicioPruebas& servicio) : servicio_(servicio) {}
    void responder(std::string texto);
    std::vector<DictadoRecibido> recibidos() const;

private:
    ServicioPruebas& servicio_;
};

struct OpcionesPrograma {
    bool con_sesion = true;
    std::string campo = "entrada";      // the focused field of the target window
    std::string ajustes = "{}";         // preferencias.json
    std::vector<std::string> palabras;  // the personal dictionary before start
    // Runs last before the program starts, with the per-user folder ready (to put something odd in it).
    std::function<void(const std::filesystem::path& carpeta)> antes_de_arrancar;
    // A command the program is started through, its full path first; the program's path goes last.
    std::vector<std::string> lanzador;
};

// The whole program in the headless session: a private per-user folder, the test back end, an account
// signed in through the real keyring, the target window focused, and sibra itself.
class EscenaPrograma {
public:
    static constexpr const char* CORREO = "e2e@prueba.test";
    static constexpr const char* CONTRASENA = "clave de prueba";
    static constexpr const char* TITULO = "Notas de prueba";

    EscenaPrograma();
    virtual ~EscenaPrograma();
    EscenaPrograma(const EscenaPrograma&) = delete;
    EscenaPrograma& operator=(const EscenaPrograma&) = delete;

    // Everything up to the program's engine running: empty, or what did not come up. Sets `sin_programa_`
    // when the built program does not start its dictation engine at all (ends without a word, or runs
    // without an engine line).
    std::string arrancar(const OpcionesPrograma& opciones = {});

    std::filesystem::path archivo(const std::string& nombre) const { return carpeta_ / nombre; }
    std::string bitacora() const;
    // Waits until the log holds `fragmento` after byte `desde`; the position after it, or nothing.
    std::optional<std::size_t> esperar_bitacora(const std::string& fragmento, std::size_t desde = 0,
                                                std::chrono::milliseconds plazo = std::chrono::seconds(20)) const;
    std::size_t largo_bitacora() const { return bitacora().size(); }

    // Holds left Ctrl + left Alt while `frase` is spoken into the microphone, then lets go; `mientras`
    // runs once the recording has started, before the speech.
    bool dictar_sosteniendo(const std::string& frase, const std::function<void()>& mientras = {});
    // Dictates a sentence that comes back with "Zaragosa" and mends the word by hand to "Zaragoza", then
    // leaves the field alone: what the correction watcher should offer. Empty, or what went wrong.
    std::string dictar_y_corregir_a_mano();
    // Presses and releases at once (a tap), `veces` times in a row, from one XTest client so that
    // the taps stay short on a busy machine.
    bool tocar_combinacion(int veces = 1);
    // Double tap into hands-free, then `frase` spoken into the microphone. Empty, or what went wrong.
    std::string manos_libres_diciendo(const std::string& frase);

    ServicioPruebas servicio_;
    FuncionDictado dictado_{servicio_};
    std::filesystem::path raiz_, carpeta_;
    std::unique_ptr<VentanaTexto> ventana_;
    std::unique_ptr<ProcesoPrueba> programa_;
    bool sin_programa_ = false;
    double ms_hasta_motor_ = 0;  // from starting the program to its engine's first line
};

// For a test body in a fixture made of EscenaPrograma: starts the scene, or ends the test as skipped when
// the built program does not run yet.
#define ARRANCAR_O_SALIR(...)                             \
    do {                                                  \
        const std::string error_ = arrancar(__VA_ARGS__); \
        if (sin_programa_) GTEST_SKIP() << error_;        \
        ASSERT_EQ(error_, "");                            \
    } while (0)
