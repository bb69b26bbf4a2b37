// Page commands as a page sends them over the bridge: the message's JSON, its command name and its
// arguments, handled by the dispatcher with a private per-user folder (settings, history, dictionary).
#include "datos/comandos.hpp"

#include "datos/ajustes.hpp"
#include "plataforma/navegador.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class NavegadorMudo final : public Navegador {
public:
    std::optional<int> abrir(const std::string&) override { return std::nullopt; }
};

EntornoComandos preparar() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "sibra-fuzz-XXXXXX").string();
    if (!mkdtemp(plantilla.data())) std::abort();
    setenv("APPDATA", plantilla.c_str(), 1);
    EntornoComandos e;
    e.navegador = new NavegadorMudo;
    e.sitio_web = "https://telmora.app/";
    e.cambiar_arranque = [](bool) {};
    e.lanzar = [](std::function<void()> tarea) {
        tarea();
        return true;
    };
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    static const EntornoComandos entorno = preparar();
    auto mensaje = leer_json(std::string_view(reinterpret_cast<const char*>(datos), largo));
    if (!mensaje || !mensaje->is_object()) return 0;
    auto comando = mensaje->find("comando");
    if (comando == mensaje->end() || !comando->is_string()) return 0;
    auto args = mensaje->find("args");
    const json argumentos = args == mensaje->end() ? json() : *args;
    int respuestas = 0;
    const bool atendido = despachar_comando(entorno, comando->get<std::string>(), argumentos,
                                            [&respuestas](Resultado<std::string> r) {
                                                ++respuestas;
                                                if (r && !leer_json(*r)) std::abort();  // every reply is JSON
                                            });
    if (atendido != (respuestas == 1)) std::abort();
    return 0;
}
