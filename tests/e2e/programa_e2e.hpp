#pragma once

#include "apoyo/proceso.hpp"
#include "apoyo/servicio/servicio_pruebas.hpp"
#include "apoyo/ventana_texto_cliente.hpp"
#include "e2e/escritorio_e2e.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One dictation as the test back end saw it.
struct DictadoRecibido {
    std::string autorizacion;
    std::string audio;   // the bytes of the "audio" part
    std::string nombre;  // its file name
    std::string config;  // the "config" part
};

// The transcription function of the test back end: checks the access token, keeps every request and
// answers with the text set by the test.
class FuncionDictado {
public:
    void responder(std::string texto);
    std::vector<DictadoRecibido> recibidos() const;
    void registrar(httplib::Server& servidor, ServicioPruebas& servicio);

private:
    mutable std::mutex m_;
    std::string texto_ = "hola mundo";
    std::vector<DictadoRecibido> recibidos_;
};

struct OpcionesPrograma {
    bool con_sesion = true;
    std::string campo = "entrada";    // the focused field of the target window
    std::string ajustes = "{}";       // preferencias.json
    std::vector<std::string> palabras;  // the personal dictionary before start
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

    // Holds left Ctrl + left Alt while `frase` is spoken into the microphone, then lets go.
    bool dictar_sosteniendo(const std::string& frase);
    // Presses and releases at once (a tap), `veces` times in a row, from one XTest client so that
    // the taps stay short on a busy machine.
    bool tocar_combinacion(int veces = 1);

    FuncionDictado dictado_;  // before the server, whose routes use it
    ServicioPruebas servicio_;
    std::filesystem::path raiz_, carpeta_;
    std::unique_ptr<VentanaTexto> ventana_;
    std::unique_ptr<ProcesoPrueba> programa_;
    bool sin_programa_ = false;
    double ms_hasta_motor_ = 0;  // from starting the program to its engine's first line
};

