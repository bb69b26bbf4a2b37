#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What a user does at the desktop and what a user hears, from outside the program: commands run to their
// end, keys through XTest (xdotool), speech played into the virtual microphone, the speaker recorded.

struct Salida {
    int codigo = -1;
    std::string texto;  // stdout
};

// Runs a program found on PATH to its end; stdout is captured (unless `capturar` is false: a program
// that leaves a child serving in the background keeps the pipe open), stderr goes to the test's.
Salida ejecutar(const std::vector<std::string>& argv, bool capturar = true);

std::string leer_todo_archivo(const std::filesystem::path& ruta);

// Waits until `condicion` holds, checking every 10 ms; false on time-out.
bool esperar_que(const std::function<bool()>& condicion, std::chrono::milliseconds plazo);

// Keys by keysym name ("Control_L", "Alt_L", "Escape"), pressed or released in the order given.
bool pulsar_teclas(const std::vector<std::string>& teclas);
bool soltar_teclas(const std::vector<std::string>& teclas);

// A spoken WAV of `frase` (espeak-ng, Spanish voice), made once per process and reused.
std::filesystem::path voz(const std::string& frase);
// Plays a WAV into the sink whose monitor is the session's default microphone; returns at its end.
bool reproducir_en_microfono(const std::filesystem::path& wav);

// The clipboard, through xclip (which keeps serving in the background until another owner comes).
bool poner_portapapeles(const std::string& texto);
std::string leer_portapapeles();
// Until the clipboard holds `texto`. Each read is a fetch and a restore after a paste waits for the
// fetches to stop, so the reads come a little over a second apart.
bool esperar_portapapeles(const std::string& texto, std::chrono::milliseconds plazo = std::chrono::seconds(12));

// The ids of the windows `xdotool search` finds with these criteria ("--onlyvisible", "--name", …).
std::vector<std::string> buscar_ventanas(const std::vector<std::string>& criterios);
// Whether a mapped window with exactly this title and size (logical pixels) is on the screen: the
// program's windows share one title and differ by size.
bool ventana_visible(const std::string& titulo, int ancho, int alto);
// "ANCHOxALTO" of every mapped window with that title, for messages.
std::string ventanas_visibles(const std::string& titulo);
// The program's windows by their size: all are titled "Sibra". The main window comes with the window
// manager's frame: at least its minimum size.
bool isla_visible();
bool rescate_visible();
bool principal_visible();

// Records the speaker's monitor (16 kHz mono) from construction until parar().
class GrabacionAltavoz {
public:
    GrabacionAltavoz();
    ~GrabacionAltavoz();
    GrabacionAltavoz(const GrabacionAltavoz&) = delete;
    GrabacionAltavoz& operator=(const GrabacionAltavoz&) = delete;
    std::vector<std::int16_t> muestras() const;  // what it has recorded so far
    std::vector<std::int16_t> parar();

private:
    std::filesystem::path archivo_;
    int pid_ = -1;
};

// The sounds in a recording: stretches above a very small level (a null sink is digital silence), separated by at least
// `silencio` of quiet.
int rafagas_de_sonido(const std::vector<std::int16_t>& muestras, std::chrono::milliseconds silencio);

// The format of a WAV file and its samples (PCM 16 bits only).
struct Wav {
    bool valido = false;
    int canales = 0;
    int frecuencia = 0;
    int bits = 0;
    std::vector<std::int16_t> muestras;
};
Wav leer_wav(const std::string& bytes);
// Root mean square level of the samples, 0..32768.
double nivel_rms(const std::vector<std::int16_t>& muestras);
