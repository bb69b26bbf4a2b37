// From the release of the combination to the first byte of the dictation request on the wire, for a
// 10-second dictation: XTest releases left Alt, the X11 key source gives ComboArriba, the recorder stops
// and encodes (48 kHz, resampled to 16 kHz), and a request thread posts the WAV to a listener on
// 127.0.0.1 that notes when the first byte arrives. Goal: under 30 ms.
//   bench_latencia_dictado [vueltas]
// Run inside scripts/sesion-pruebas.
#include "captura/teclas_bench.hpp"
#include "motor/dictado.hpp"
#include "motor/grabacion.hpp"
#include "motor/hilos_motor.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/http.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

// Ten seconds of a 48 kHz microphone, delivered as soon as the stream opens.
class MicrofonoDiezSegundos final : public Microfono {
public:
    Resultado<ConfigEntrada> configuracion() override { return ConfigEntrada{1, 48000}; }
    Resultado<std::unique_ptr<FlujoEntrada>> abrir(const ConfigEntrada&, AlRecibirAudio al_recibir,
                                                   AlFallarAudio) override {
        std::vector<float> muestras(480000);
        for (std::size_t i = 0; i < muestras.size(); ++i)
            muestras[i] = 0.3f * static_cast<float>((i * 7919) % 2001) / 2000.0f;
        al_recibir(muestras.data(), muestras.size());
        return std::unique_ptr<FlujoEntrada>(std::make_unique<FlujoEntrada>());
    }
};

// Accepts one connection at a time, notes the first byte, reads the request and answers 200.
class Escucha {
public:
    Escucha() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
        listen(fd_, 4);
        socklen_t largo = sizeof dir;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&dir), &largo);
        puerto_ = ntohs(dir.sin_port);
        hilo_ = std::thread([this] { atender(); });
    }
    std::uint16_t puerto() const { return puerto_; }
    Reloj::time_point esperar_primer_byte() {
        while (!llegado_.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        llegado_ = false;
        return primer_byte_;
    }

private:
    void atender() {
        for (;;) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char b[65536];
            ssize_t n = recv(c, b, sizeof b, 0);
            primer_byte_ = Reloj::now();
            llegado_ = true;
            std::string pedido(b, n > 0 ? static_cast<std::size_t>(n) : 0);
            // Read the rest: the body ends with the closing multipart boundary.
            while (n > 0 && pedido.find("--\r\n", pedido.size() > 64 ? pedido.size() - 64 : 0) == std::string::npos) {
                n = recv(c, b, sizeof b, 0);
                if (n > 0) pedido.append(b, static_cast<std::size_t>(n));
            }
            const std::string cuerpo = R"({"rawText":"hola"})";
            const std::string respuesta = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                          std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo;
            send(c, respuesta.data(), respuesta.size(), 0);
            close(c);
        }
    }
    int fd_ = -1;
    std::uint16_t puerto_ = 0;
    std::thread hilo_;
    std::atomic<bool> llegado_{false};
    Reloj::time_point primer_byte_;
};

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    const int vueltas = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 10;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "run inside scripts/sesion-pruebas\n");
        return 1;
    }
    auto teclas = arrancar_teclas(d);
    if (!teclas) return 1;
    Receptor<EventoAtajo>& eventos = teclas->eventos;
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), alt = XKeysymToKeycode(d, XK_Alt_L);
    while (eventos.esperar(std::chrono::milliseconds(300)).mensaje) {
    }

    Escucha escucha;
    auto http = crear_fabrica_http();
    auto entorno = std::make_shared<EntornoDictado>(EntornoDictado{
        *http, "http://127.0.0.1:" + std::to_string(escucha.puerto()), [] { return Resultado<std::string>("token"); }});
    // The request thread, as the engine starts it.
    HilosMotor hilos(
        [entorno](Emisor<ResultadoDictado> emisor, BytesWav wav, std::vector<std::string> palabras, Tono tono) {
            hilo_dictado(entorno, std::move(emisor), std::move(wav), std::move(palabras), std::move(tono));
        },
        nullptr, {});
    MicrofonoDiezSegundos microfono;
    Grabadora grabadora(microfono);
    Canal<ResultadoDictado> resultados = crear_canal<ResultadoDictado>();
    std::vector<double> tiempos, detener;
    for (int i = 0; i < vueltas; ++i) {
        XTestFakeKeyEvent(d, ctrl, True, 0);
        XTestFakeKeyEvent(d, alt, True, 0);
        XFlush(d);
        eventos.esperar(std::chrono::seconds(5));
        if (!grabadora.iniciar_grabacion()) return 1;
        const auto t0 = Reloj::now();
        XTestFakeKeyEvent(d, alt, False, 0);
        XFlush(d);
        auto r = eventos.esperar(std::chrono::seconds(5));
        if (!r.mensaje || r.mensaje->tipo != EventoAtajo::ComboArriba) return 1;
        auto wav = grabadora.detener_grabacion();
        const auto t1 = Reloj::now();
        if (!wav) return 1;
        if (!hilos.lanzar_dictado(resultados.emisor, std::move(wav.valor()), {"Sibra"}, "MEDIO")) return 1;
        const auto t2 = escucha.esperar_primer_byte();
        resultados.receptor.esperar(std::chrono::seconds(10));
        XTestFakeKeyEvent(d, ctrl, False, 0);
        XFlush(d);
        tiempos.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        detener.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    auto linea = [](const char* nombre, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-40s mediana %7.2f ms  máx %7.2f ms  (n=%zu)\n", nombre, v[v.size() / 2], v.back(), v.size());
    };
    std::printf("soltar el atajo -> primer byte de la petición (dictado de 10 s a 48 kHz)\n");
    linea("WAV de 16 kHz listo", detener);
    linea("primer byte en 127.0.0.1", tiempos);
    std::fflush(stdout);
    std::_Exit(0);
}
