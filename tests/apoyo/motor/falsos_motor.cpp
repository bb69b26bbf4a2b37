#include "apoyo/motor/falsos_motor.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

std::vector<std::string> Diario::con(const std::string& prefijo) const {
    std::vector<std::string> r;
    for (const std::string& l : lineas)
        if (l.rfind(prefijo, 0) == 0) r.push_back(l.substr(prefijo.size()));
    return r;
}

Hecho GrabadoraFalsa::iniciar_grabacion() {
    diario.anotar("grabadora iniciar");
    if (error_inicio) return fallo(*error_inicio);
    return {};
}

Resultado<BytesWav> GrabadoraFalsa::detener_grabacion() {
    diario.anotar("grabadora detener");
    if (error_parada) return fallo(*error_parada);
    return BytesWav(44 + 2 * muestras, 0);
}

void GrabadoraFalsa::cancelar_grabacion() { diario.anotar("grabadora cancelar"); }

Resultado<bool> InsercionFalsa::pegar_texto(const std::string& texto) {
    diario.anotar("pegar " + texto);
    if (error_pegado) return fallo(*error_pegado);
    return teclas_perdidas;
}

Hecho InsercionFalsa::copiar_al_portapapeles(const std::string& texto) {
    diario.anotar("copiar " + texto);
    return {};
}

Resultado<std::string> InsercionFalsa::copiar_seleccion() {
    diario.anotar("seleccion");
    if (!seleccion) return fallo("no había nada seleccionado");
    return *seleccion;
}

Hecho HilosFalsos::lanzar_dictado(Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras,
                                  Tono tono) {
    if (fallar) return fallo("failed to spawn thread");
    std::string lista;
    for (const std::string& p : palabras) lista += (lista.empty() ? "" : ",") + p;
    diario.anotar("hilo dictado " + tono + " [" + lista + "] " + std::to_string(wav.size()));
    peticiones.push_back({std::move(emisor), std::move(wav), std::move(palabras), std::move(tono)});
    return {};
}

Hecho HilosFalsos::lanzar_verificacion(Emisor<std::string> emisor, std::string texto) {
    if (fallar) return fallo("failed to spawn thread");
    diario.anotar("hilo verificacion " + texto);
    verificaciones.push_back(std::move(emisor));
    return {};
}

Hecho HilosFalsos::lanzar_vigilante(std::string texto, Emisor<PropuestaCorreccion> emisor) {
    if (fallar) return fallo("failed to spawn thread");
    diario.anotar("hilo vigilante " + texto);
    vigilantes.push_back(std::move(emisor));
    return {};
}

Resultado<std::vector<std::string>> HistorialFalso::listar_palabras() {
    if (error) return fallo(*error);
    return palabras;
}

Resultado<bool> HistorialFalso::anadir_palabra(const std::string& palabra) {
    if (error) return fallo(*error);
    const std::string limpia = palabra;
    if (limpia.empty() || limpia.find(' ') != std::string::npos) return false;
    for (const std::string& p : palabras)
        if (p == limpia) return false;
    palabras.insert(palabras.begin(), limpia);
    diario.anotar("diccionario + " + limpia);
    return true;
}

Hecho HistorialFalso::guardar_dictado(const std::string& texto, std::int64_t n, const ContextoPrograma& p) {
    if (error) return fallo(*error);
    diario.anotar("historial " + texto + " | " + std::to_string(n) + " | " + p.programa + " | " + p.titulo + " | " +
                  p.ruta);
    return {};
}

std::unique_ptr<PuertoHistorial> DatosFalsos::abrir_historial() {
    if (!hay_base) return nullptr;
    auto h = std::make_unique<HistorialFalso>(diario);
    historial = h.get();
    return h;
}

Hecho VentanaFalsa::mostrar() {
    diario.anotar(nombre + " mostrar");
    visible_ = true;
    return {};
}

Hecho VentanaFalsa::ocultar() {
    diario.anotar(nombre + " ocultar");
    visible_ = false;
    return {};
}

Hecho AplicacionFalsa::emitir(const std::string& evento, const std::string& carga_json) {
    if (evento != "sibra://estado") {
        diario.anotar("evento " + evento + " " + carga_json);
        return {};
    }
    cargas.push_back(carga_json);
    const auto j = nlohmann::json::parse(carga_json);
    const std::string modo = j.at("modo");
    diario.anotar("estado " + j.at("estado").get<std::string>() + (modo.empty() ? "" : " " + modo));
    return {};
}

void AplicacionFalsa::mostrar_rescate(PuertoVentana& ventana, const std::string& texto) {
    diario.anotar("rescate " + texto);
    static_cast<VentanaFalsa&>(ventana).visible_ = true;
}

void AplicacionFalsa::mostrar_correccion(PuertoVentana& ventana, const std::string& palabra) {
    diario.anotar("correccion " + palabra);
    static_cast<VentanaFalsa&>(ventana).visible_ = true;
}

void ReproductorFalso::reproducir(std::span<const std::uint8_t> wav) {
    const std::pair<Sonido, const char*> nombres[] = {{Sonido::Inicio, "inicio"},
                                                      {Sonido::Fijar, "fijar"},
                                                      {Sonido::Hecho, "hecho"},
                                                      {Sonido::Portapapeles, "portapapeles"},
                                                      {Sonido::Error, "error"}};
    for (auto [s, n] : nombres)
        if (bytes_sonido(s).data() == wav.data()) return diario.anotar(std::string("sonido ") + n);
    diario.anotar("sonido ?");
}

BancoMotor::BancoMotor(bool saludar, std::optional<std::chrono::milliseconds> espera) {
    auto g = std::make_unique<GrabadoraFalsa>(diario);
    grabadora = g.get();
    ContextoMotor ctx;
    escuchas = crear_canales_motor(ctx);
    auto canal_teclado = crear_canal<EventoAtajo>();
    teclado = std::move(canal_teclado.emisor);
    ctx.eventos = std::move(canal_teclado.receptor);
    ctx.ventana_isla = isla;
    ctx.ventana_rescate = rescate;
    ctx.ventana_correccion = correccion;
    ctx.app = app;
    ctx.saludar = saludar;
    rescates = ctx.emisor_rescates;
    propuestas = ctx.emisor_propuestas;
    PuertosMotor p;
    p.grabadora = std::move(g);
    p.programa = programa;
    p.insercion = insercion;
    p.hilos = hilos;
    p.datos = datos;
    p.sonidos = sonidos;
    p.webview = webview;
    p.reloj = reloj;
    p.registrar = [this](const std::string& l) { diario.anotar("log " + l); };
    motor = std::make_unique<Motor>(std::move(ctx), std::move(p), espera);
}

Recibido<EventoAtajo> RelojFalso::esperar_evento(Receptor<EventoAtajo>& eventos, std::uint64_t hasta) {
    if (!saltar) return PuertoReloj::esperar_evento(eventos, hasta);
    if (auto m = eventos.probar()) return {std::move(m), false};
    if (eventos.sin_emisores()) return {std::nullopt, true};
    ++esperas;
    const std::uint64_t fin = ritmo ? ahora + *ritmo : hasta;
    if (!sucesos.empty() && sucesos.front().first <= fin) {
        ahora = std::max(ahora, sucesos.front().first);
        const std::function<void()> suceso = std::move(sucesos.front().second);
        sucesos.pop_front();
        suceso();
        if (auto m = eventos.probar()) return {std::move(m), false};
        return {};
    }
    ahora = std::max(ahora, fin);
    return {};
}

void BancoMotor::arrancar() { motor->arrancar(); }

void BancoMotor::turno() { vivo = motor->turno() && vivo; }

void BancoMotor::tecla(EventoAtajo::Tipo tipo) {
    teclado.enviar({tipo, reloj->ahora});
    turno();
}

void BancoMotor::pasar(std::uint64_t ms) {
    reloj->ahora += ms;
    turno();
}

void BancoMotor::responder(ResultadoDictado resultado) {
    Emisor<ResultadoDictado> emisor = std::move(hilos->peticiones.front().emisor);
    hilos->peticiones.pop_front();
    emisor.enviar(std::move(resultado));
}
