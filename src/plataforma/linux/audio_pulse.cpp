#include "plataforma/linux/audio_pulse.hpp"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Reloj = std::chrono::steady_clock;

constexpr auto PLAZO_SERVIDOR = std::chrono::milliseconds(3000);
constexpr const char* SIN_MICROFONO = "no hay micrófono disponible";
constexpr const char* SIN_RESPUESTA = "el servidor de sonido no responde";
// Small fragments: samples arrive every 20 ms, and a stop loses at most that much.
constexpr std::uint32_t FRAGMENTO_MS = 20;

// One connection to the server, kept between recordings so that a start costs one stream and no
// handshake. Its loop thread runs every callback; everything else takes the loop's lock.
class Conexion {
public:
    ~Conexion() {
        if (bucle_) pa_threaded_mainloop_stop(bucle_);
        soltar_contexto();
        if (bucle_) pa_threaded_mainloop_free(bucle_);
    }

    pa_threaded_mainloop* bucle() const { return bucle_; }

    // With the lock held: a ready context, connecting anew after a failure. Never waits past `limite`;
    // without a server it fails at once.
    Resultado<pa_context*> contexto_listo(std::unique_lock<Conexion>&, Reloj::time_point limite) {
        if (contexto_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(contexto_))) soltar_contexto();
        if (!contexto_) {
            contexto_ = pa_context_new(pa_threaded_mainloop_get_api(bucle_), "Sibra");
            if (!contexto_) return fallo(SIN_MICROFONO);
            if (pa_context_connect(contexto_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                soltar_contexto();
                return fallo(SIN_MICROFONO);
            }
        }
        bool malo = false;
        Hecho h = esperar(
            [&] {
                const pa_context_state_t e = pa_context_get_state(contexto_);
                malo = !PA_CONTEXT_IS_GOOD(e);
                return malo || e == PA_CONTEXT_READY;
            },
            limite);
        if (!h || malo) {
            soltar_contexto();
            return fallo(malo ? SIN_MICROFONO : SIN_RESPUESTA);
        }
        return contexto_;
    }

    // With the lock held, in short steps: the loop's own wait has no time limit.
    template <typename Listo>
    Hecho esperar(Listo listo, Reloj::time_point limite) {
        while (!listo()) {
            if (Reloj::now() > limite) return fallo(SIN_RESPUESTA);
            pa_threaded_mainloop_unlock(bucle_);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            pa_threaded_mainloop_lock(bucle_);
        }
        return {};
    }

    Hecho arrancar() {
        if (bucle_) return {};
        bucle_ = pa_threaded_mainloop_new();
        if (!bucle_) return fallo(SIN_MICROFONO);
        if (pa_threaded_mainloop_start(bucle_) < 0) {
            pa_threaded_mainloop_free(bucle_);
            bucle_ = nullptr;
            return fallo("no se pudo arrancar el hilo de sonido");
        }
        return {};
    }

    // For std::unique_lock.
    void lock() { pa_threaded_mainloop_lock(bucle_); }
    void unlock() { pa_threaded_mainloop_unlock(bucle_); }

private:
    void soltar_contexto() {
        if (!contexto_) return;
        pa_context_disconnect(contexto_);
        pa_context_unref(contexto_);
        contexto_ = nullptr;
    }

    pa_threaded_mainloop* bucle_ = nullptr;
    pa_context* contexto_ = nullptr;
};

class FlujoPulse final : public FlujoEntrada {
public:
    FlujoPulse(std::shared_ptr<Conexion> conexion, AlRecibirAudio al_recibir, AlFallarAudio al_fallar)
        : conexion_(std::move(conexion)), al_recibir_(std::move(al_recibir)), al_fallar_(std::move(al_fallar)) {}

    ~FlujoPulse() override {
        std::unique_lock candado(*conexion_);
        soltar();
    }

    // With the lock held.
    Hecho abrir(pa_context* contexto, const ConfigEntrada& configuracion, Reloj::time_point limite) {
        pa_sample_spec formato{PA_SAMPLE_FLOAT32LE, configuracion.frecuencia,
                               static_cast<std::uint8_t>(configuracion.canales == 0 ? 1 : configuracion.canales)};
        if (!pa_sample_spec_valid(&formato)) return fallo("formato de micrófono no válido");
        flujo_ = pa_stream_new(contexto, "Dictado", &formato, nullptr);
        if (!flujo_) return fallo(pa_strerror(pa_context_errno(contexto)));
        pa_stream_set_read_callback(flujo_, &FlujoPulse::al_leer, this);
        pa_stream_set_state_callback(flujo_, &FlujoPulse::al_cambiar, this);
        pa_buffer_attr atributos{};
        atributos.maxlength = static_cast<std::uint32_t>(-1);
        atributos.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FRAGMENTO_MS * 1000, &formato));
        if (pa_stream_connect_record(flujo_, nullptr, &atributos, PA_STREAM_ADJUST_LATENCY) < 0)
            return fallo(pa_strerror(pa_context_errno(contexto)));
        bool malo = false;
        Hecho h = conexion_->esperar(
            [&] {
                const pa_stream_state_t e = pa_stream_get_state(flujo_);
                malo = !PA_STREAM_IS_GOOD(e);
                return malo || e == PA_STREAM_READY;
            },
            limite);
        if (!h) return h;
        if (malo) return fallo(pa_strerror(pa_context_errno(contexto)));
        listo_ = true;
        return {};
    }

private:
    // With the lock held: callbacks run on the loop thread under the same lock, so once they are
    // cleared here none of this stream's runs again.
    void soltar() {
        if (!flujo_) return;
        pa_stream_set_read_callback(flujo_, nullptr, nullptr);
        pa_stream_set_state_callback(flujo_, nullptr, nullptr);
        pa_stream_disconnect(flujo_);
        pa_stream_unref(flujo_);
        flujo_ = nullptr;
    }

    static void al_leer(pa_stream* s, size_t, void* datos) {
        auto* f = static_cast<FlujoPulse*>(datos);
        const void* bytes = nullptr;
        size_t n = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &bytes, &n) < 0 || n == 0) return;
            if (bytes) f->al_recibir_(static_cast<const float*>(bytes), n / sizeof(float));
            pa_stream_drop(s);
        }
    }

    static void al_cambiar(pa_stream* s, void* datos) {
        auto* f = static_cast<FlujoPulse*>(datos);
        if (pa_stream_get_state(s) != PA_STREAM_FAILED || !f->listo_ || f->avisado_) return;
        f->avisado_ = true;
        f->al_fallar_(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    }

    std::shared_ptr<Conexion> conexion_;
    AlRecibirAudio al_recibir_;
    AlFallarAudio al_fallar_;
    pa_stream* flujo_ = nullptr;
    bool listo_ = false;
    bool avisado_ = false;
};

struct Consulta {
    bool terminada = false;
    bool encontrada = false;
};

class MicrofonoPulse final : public Microfono {
public:
    Resultado<ConfigEntrada> configuracion() override {
        std::lock_guard orden(candado_);
        Hecho arrancado = conexion_->arrancar();
        if (!arrancado) return arrancado.fallo();
        const auto limite = Reloj::now() + PLAZO_SERVIDOR;
        std::unique_lock candado(*conexion_);
        auto contexto = conexion_->contexto_listo(candado, limite);
        if (!contexto) return contexto.fallo();
        Consulta consulta;
        pa_operation* op = pa_context_get_source_info_by_name(
            *contexto, "@DEFAULT_SOURCE@",
            [](pa_context*, const pa_source_info* info, int fin, void* datos) {
                auto* c = static_cast<Consulta*>(datos);
                if (info) c->encontrada = true;
                if (fin) c->terminada = true;
            },
            &consulta);
        if (!op) return fallo(SIN_MICROFONO);
        Hecho h = conexion_->esperar([&] { return consulta.terminada; }, limite);
        if (!h) pa_operation_cancel(op);
        pa_operation_unref(op);
        if (!h) return h.fallo();
        if (!consulta.encontrada) return fallo(SIN_MICROFONO);
        // The server converts any source to what the stream asks for: the recording needs no resampling.
        return ConfigEntrada{1, 16000};
    }

    Resultado<std::unique_ptr<FlujoEntrada>> abrir(const ConfigEntrada& configuracion, AlRecibirAudio al_recibir,
                                                   AlFallarAudio al_fallar) override {
        std::lock_guard orden(candado_);
        Hecho arrancado = conexion_->arrancar();
        if (!arrancado) return arrancado.fallo();
        const auto limite = Reloj::now() + PLAZO_SERVIDOR;
        auto flujo = std::make_unique<FlujoPulse>(conexion_, std::move(al_recibir), std::move(al_fallar));
        {
            std::unique_lock candado(*conexion_);
            auto contexto = conexion_->contexto_listo(candado, limite);
            if (!contexto) return contexto.fallo();
            Hecho hecho = flujo->abrir(*contexto, configuracion, limite);
            if (!hecho) return hecho.fallo();
        }
        return std::unique_ptr<FlujoEntrada>(std::move(flujo));
    }

private:
    std::mutex candado_;
    std::shared_ptr<Conexion> conexion_ = std::make_shared<Conexion>();
};

}  // namespace

std::unique_ptr<Microfono> crear_microfono_pulse() { return std::make_unique<MicrofonoPulse>(); }
