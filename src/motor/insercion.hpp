#pragma once

#include "motor/puertos.hpp"
#include "motor/tipos.hpp"
#include "plataforma/campo_enfocado.hpp"
#include "plataforma/entrada.hpp"
#include "plataforma/portapapeles.hpp"
#include "plataforma/primer_plano.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int ESPERA_PORTAPAPELES_MS = 140;
// How long the target is given to see the combination's keys let go before the Ctrl+C.
inline constexpr int ESPERA_TECLAS_MS = 30;
inline constexpr std::size_t LIMITE_TEXTO_CAMPO = 8000;

// Where a field read came from: the focused element and the foreground window, each when known.
struct LugarCampo {
    std::optional<std::string> elemento;
    std::optional<std::uint64_t> ventana;
    // A terminal known only by its window's class: it says nothing through accessibility and takes
    // Ctrl+V as a control character. Holds the class.
    std::optional<std::string> terminal_sin_accesibilidad;
};

struct LecturaCampo {
    LugarCampo lugar;
    std::optional<std::string> texto;  // nothing when unreadable or empty
    bool legible = false;              // the element's text was read, even when it is empty
    // What was found, for the log: the role, whether it is a terminal, or why nothing was read.
    std::string detalle;
};

// How a target takes a paste.
enum class FormaPegado { CtrlV, CtrlMayusV, MayusInsert };

// Reads the focused field for the verification and watcher threads. Any thread may call.
class LectorCampo {
public:
    virtual ~LectorCampo() = default;
    // The focused element's text; nothing when it is empty or cannot be read.
    virtual std::optional<std::string> leer_campo_enfocado() = 0;
    virtual LecturaCampo leer_campo_y_lugar() = 0;
    // Where the last paste went: the place seen by the focused-field test that came before it.
    virtual LugarCampo lugar_del_pegado() = 0;
};

// Puts text into the foreground program through the clipboard and a synthetic paste, reads the
// user's selection, and asks the accessibility layer about the focused element.
class Insercion final : public PuertoInsercion, public LectorCampo {
public:
    // `primer_plano` (optional) tells which window a field read came from; Insercion is its only user.
    // `registrar` (optional) takes the log lines about what of the clipboard could not be kept.
    Insercion(Portapapeles& portapapeles, EntradaSintetica& entrada, CampoEnfocado& campo,
              PrimerPlano* primer_plano = nullptr, std::function<void(const std::string&)> registrar = {});

    EstadoCaja detectar_caja() override;
    Resultado<bool> pegar_texto(const std::string& texto) override;
    bool combinacion_abajo() override { return entrada_.combinacion_abajo(); }
    // Saves the clipboard on a short thread of its own; pegar_texto uses that content while the
    // clipboard's change count has not moved since.
    void anticipar_guardado() override;
    Hecho copiar_al_portapapeles(const std::string& texto) override;
    Resultado<std::string> copiar_seleccion() override;

    std::optional<std::string> leer_campo_enfocado() override;
    LecturaCampo leer_campo_y_lugar() override;
    LugarCampo lugar_del_pegado() override;

private:
    // How the target takes a paste.
    struct Destino {
        FormaPegado forma = FormaPegado::CtrlV;
        bool contrasena = false;
    };
    struct Deteccion {
        std::optional<DatosCampo> campo;
        LugarCampo lugar;
        Destino destino;
    };
    Deteccion detectar();
    Destino destino_pegado();
    DatosPrimerPlano primer_plano();
    // What the paste displaces and must give back: a restore still pending, the content saved ahead
    // while it is still current, or what the clipboard holds now.
    ContenidoPortapapeles desplazado();

    // A content saved ahead of a paste. Shared with the thread that reads it, which may outlive us.
    struct Anticipo {
        std::mutex m;
        std::condition_variable listo;
        bool leyendo = false;
        std::uint64_t cambios = 0;  // the clipboard's change count when the read began
        std::optional<ContenidoPortapapeles> contenido;
    };

    Portapapeles& portapapeles_;
    EntradaSintetica& entrada_;
    CampoEnfocado& campo_;
    PrimerPlano* primer_plano_;
    std::function<void(const std::string&)> registrar_;
    std::mutex m_primer_plano_;
    std::shared_ptr<Anticipo> anticipo_ = std::make_shared<Anticipo>();

    // The last detection, so that the paste right after it knows how the target pastes.
    std::mutex m_;
    std::optional<Destino> destino_;
    std::chrono::steady_clock::time_point destino_visto_;
    LugarCampo lugar_detectado_;
};

// The verdict on a described element: whether it takes a paste.
EstadoCaja clasificar_campo(const std::optional<DatosCampo>& datos);

// Whether a window class names a terminal that exposes no accessible text (xterm and its kind);
// they paste the PRIMARY selection with Shift+Insert.
bool terminal_sin_accesibilidad(std::string_view clase);

// For the log: the element's role and whether it is a terminal.
std::string describir_campo(const DatosCampo& datos);
