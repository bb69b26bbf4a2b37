#include "e2e/programa_e2e.hpp"

#include "apoyo/partes_cuenta.hpp"
#include "datos/cuenta.hpp"
#include "datos/diccionario.hpp"
#include "datos/historial.hpp"
#include "datos/servicio.hpp"
#include "datos/sesion.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

void FuncionDictado::responder(std::string texto) {
    DictadoPruebas& d = dictado_pruebas(servicio_);
    std::lock_guard<std::mutex> g(d.candado);
    d.crudo = texto;
    d.limpio = std::move(texto);
}

std::vector<DictadoRecibido> FuncionDictado::recibidos() const {
    DictadoPruebas& d = dictado_pruebas(servicio_);
    std::lock_guard<std::mutex> g(d.candado);
    return d.recibidos;
}

namespace {

// Ended but not yet waited for by its owner.
bool proceso_terminado(int pid) {
    const std::string estado = leer_todo_archivo("/proc/" + std::to_string(pid) + "/stat");
    const auto p = estado.rfind(')');
    return estado.empty() || (p != std::string::npos && p + 2 < estado.size() && estado[p + 2] == 'Z');
}

void fijar(const char* nombre, const std::string& valor) { setenv(nombre, valor.c_str(), 1); }

}  // namespace

EscenaPrograma::EscenaPrograma() {
    std::random_device azar;
    raiz_ = std::filesystem::temp_directory_path() / ("sibra-e2e-" + std::to_string(azar()) + std::to_string(azar()));
    carpeta_ = raiz_ / "app.telmora.escritorio";
}

EscenaPrograma::~EscenaPrograma() {
    programa_.reset();
    ventana_.reset();
    servicio_.parar();
    {
        PartesCuenta partes;
        (void)partes.credenciales->borrar("refresh_token");
    }
    std::error_code e;
    std::filesystem::remove_all(raiz_, e);
}

std::string EscenaPrograma::arrancar(const OpcionesPrograma& o) {
    std::filesystem::create_directories(carpeta_);
    std::filesystem::permissions(carpeta_, std::filesystem::perms::owner_all);
    fijar("APPDATA", raiz_.string());
    std::ofstream(carpeta_ / "saludado");  // no greeting: it would hold the floating window for 4 s
    std::ofstream(carpeta_ / "preferencias.json") << o.ajustes;

    if (!servicio_.arrancar()) return "el servicio de pruebas no arrancó";
    servicio_.anadir_usuario({CORREO, CONTRASENA, "Prueba", true});
    fijar_servicio({servicio_.url(), servicio_.clave_anonima(), servicio_.url() + "/"});
    fijar("SIBRA_URL_SERVICIO", servicio_.url());
    fijar("SIBRA_CLAVE_ANONIMA", servicio_.clave_anonima());
    fijar("SIBRA_SITIO_WEB", servicio_.url() + "/");
    fijar("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
    fijar("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    fijar("LIBGL_ALWAYS_SOFTWARE", "1");

    {
        PartesCuenta partes;
        (void)partes.credenciales->borrar("refresh_token");
        if (o.con_sesion) {
            Sesion sesion(partes.entorno());
            auto r = comando::entrar(sesion, CORREO, CONTRASENA);
            if (!r.ok()) return "no se pudo entrar: " + r.error();
        }
    }
    if (!o.palabras.empty()) {
        auto base = abrir_historial();
        if (!base.ok()) return base.error();
        for (const auto& p : o.palabras)
            if (!anadir_palabra(base.valor(), p).ok()) return "no se pudo guardar la palabra " + p;
    }

    ventana_ = std::make_unique<VentanaTexto>(o.campo, std::vector<std::string>{std::string("--titulo=") + TITULO});
    if (!ventana_->lista()) return "la ventana de texto no arrancó";

    if (o.antes_de_arrancar) o.antes_de_arrancar(carpeta_);
    const auto lanzado = std::chrono::steady_clock::now();
    std::vector<std::string> argv = o.lanzador;
    argv.push_back(SIBRA_PROGRAMA);
    programa_ = std::make_unique<ProcesoPrueba>(std::move(argv));
    // The engine's first line comes after the hook has started: from then on the keys are seen.
    bool terminado = false;
    const bool arrancado = esperar_que(
                               [&] {
                                   if (bitacora().find("[motor] WebView2 al arrancar") != std::string::npos)
                                       return true;
                                   terminado = proceso_terminado(programa_->pid());
                                   return terminado;
                               },
                               std::chrono::seconds(20)) &&
                           !terminado;
    ms_hasta_motor_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lanzado).count();
    const std::string b = bitacora();
    if ((terminado && b.empty()) || (!terminado && !arrancado && b.find("[motor]") == std::string::npos &&
                                     b.find("[atajo]") == std::string::npos)) {
        sin_programa_ = true;  // a build whose entry does not start the engine yet
        return "el programa no arranca su motor de dictado";
    }
    return arrancado ? "" : "el motor no arrancó; bitácora:\n" + bitacora();
}

std::string EscenaPrograma::bitacora() const {
    std::ifstream f(carpeta_ / "bitacora.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::optional<std::size_t> EscenaPrograma::esperar_bitacora(const std::string& fragmento, std::size_t desde,
                                                            std::chrono::milliseconds plazo) const {
    std::optional<std::size_t> r;
    esperar_que(
        [&] {
            const std::string b = bitacora();
            if (desde > b.size()) return false;
            const auto p = b.find(fragmento, desde);
            if (p == std::string::npos) return false;
            r = p + fragmento.size();
            return true;
        },
        plazo);
    return r;
}

std::string EscenaPrograma::dictar_y_corregir_a_mano() {
    dictado_.responder("quedamos en Zaragosa mañana");
    const std::size_t desde = largo_bitacora();
    if (!dictar_sosteniendo("quedamos en Zaragoza mañana")) return "no se pudo dictar";
    if (!ventana_->esperar(
            "entrada", [](const std::string& t) { return t == "quedamos en Zaragosa mañana"; },
            std::chrono::seconds(20)))
        return "el texto no llegó al campo:\n" + bitacora().substr(desde);
    if (!ventana_->orden("texto entrada quedamos en Zaragoza mañana")) return "la ventana de prueba no cambió el texto";
    return "";
}

bool EscenaPrograma::dictar_sosteniendo(const std::string& frase, const std::function<void()>& mientras) {
    const auto wav = voz(frase);
    if (wav.empty()) return false;
    const std::size_t antes = largo_bitacora();
    if (!pulsar_teclas({"Control_L", "Alt_L"})) return false;
    // The recording has started once the engine says where it writes; the speech then goes in whole.
    const bool empezado = esperar_bitacora("-> Empezar(Sosteniendo)", antes, std::chrono::seconds(5)).has_value();
    if (empezado && mientras) mientras();
    const bool hablado = empezado && reproducir_en_microfono(wav);
    const bool soltado = soltar_teclas({"Alt_L", "Control_L"});
    return empezado && hablado && soltado;
}

std::string EscenaPrograma::manos_libres_diciendo(const std::string& frase) {
    const std::size_t desde = largo_bitacora();
    if (!tocar_combinacion(2)) return "xdotool";
    if (!esperar_bitacora("-> Fijar", desde, std::chrono::seconds(5)))
        return "no pasó a manos libres:\n" + bitacora().substr(desde);
    if (!reproducir_en_microfono(voz(frase))) return "no se pudo hablar al micrófono";
    return "";
}

bool EscenaPrograma::tocar_combinacion(int veces) {
    std::vector<std::string> argv = {"xdotool"};
    for (int i = 0; i < veces; ++i)
        for (const char* a : {"keydown", "Control_L", "keydown", "Alt_L", "keyup", "Alt_L", "keyup", "Control_L"})
            argv.push_back(a);
    return ejecutar(argv).codigo == 0;
}
