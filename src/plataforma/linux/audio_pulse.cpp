#include "plataforma/linux/audio_pulse.hpp"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Reloj = std::chrono::steady_clock;

constexpr auto PLAZO_SERVIDOR = std::chrono::milliseconds(3000);
constexpr const char* SIN_MICROFONO = "no hay micrófono disponible";
// Small fragments: samples arrive every 20 ms, and a stop loses at most that much.
constexpr std::uint32_t FRAGMENTO_MS = 20;

std::string texto_pulse(int error) { return pa_strerror(error); }

// The default source's sample layout, through a private main loop that never waits past the time limit.
class Consulta {
public:
    Consulta() : bucle_(pa_mainloop_new()), contexto_(pa_context_new(pa_mainloop_get_api(bucle_), "Sibra")) {}
    ~Consulta() {
        if (contexto_) {
            pa_context_disconnect(contexto_);
            pa_context_unref(contexto_);
        }
        if (bucle_) pa_mainloop_free(bucle_);
    }

    Resultado<ConfigEntrada> ejecutar() {
        if (!contexto_) return fallo(SIN_MICROFONO);
        if (pa_context_connect(contexto_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return fallo(SIN_MICROFONO);
        const auto limite = Reloj::now() + PLAZO_SERVIDOR;
        bool pedida = false;
        while (!terminada_) {
            const pa_context_state_t estado = pa_context_get_state(contexto_);
            if (!PA_CONTEXT_IS_GOOD(estado)) return fallo(SIN_MICROFONO);
            if (estado == PA_CONTEXT_READY && !pedida) {
                pedida = true;
                pa_operation* op = pa_context_get_source_info_by_name(contexto_, "@DEFAULT_SOURCE@", &Consulta::al_info, this);
                if (!op) return fallo(texto_pulse(pa_context_errno(contexto_)));
                pa_operation_unref(op);
            }
            if (Reloj::now() > limite) return fallo("el servidor de sonido no responde");
            if (pa_mainloop_prepare(bucle_, 50000) < 0 || pa_mainloop_poll(bucle_) < 0 ||
                pa_mainloop_dispatch(bucle_) < 0)
                return fallo(SIN_MICROFONO);
        }
        if (!encontrada_) return fallo(SIN_MICROFONO);
        return configuracion_;
    }

private:
    static void al_info(pa_context*, const pa_source_info* info, int fin, void* datos) {
        auto* c = static_cast<Consulta*>(datos);
        if (info) {
            c->encontrada_ = true;
            c->configuracion_ = ConfigEntrada{info->sample_spec.channels, info->sample_spec.rate};
        }
        if (fin) c->terminada_ = true;
    }

    pa_mainloop* bucle_;
    pa_context* contexto_;
    bool terminada_ = false;
    bool encontrada_ = false;
    ConfigEntrada configuracion_;
};

class FlujoPulse final : public FlujoEntrada {
public:
    FlujoPulse(AlRecibirAudio al_recibir, AlFallarAudio al_fallar)
        : al_recibir_(std::move(al_recibir)), al_fallar_(std::move(al_fallar)) {}

    ~FlujoPulse() override {
        if (bucle_) {
            pa_threaded_mainloop_lock(bucle_);
            if (flujo_) pa_stream_disconnect(flujo_);
            pa_threaded_mainloop_unlock(bucle_);
            // Joins the loop's thread: no callback runs after this.
            pa_threaded_mainloop_stop(bucle_);
        }
        if (flujo_) pa_stream_unref(flujo_);
        if (contexto_) {
            pa_context_disconnect(contexto_);
            pa_context_unref(contexto_);
        }
        if (bucle_) pa_threaded_mainloop_free(bucle_);
    }

    Hecho abrir(const ConfigEntrada& configuracion) {
        bucle_ = pa_threaded_mainloop_new();
        if (!bucle_) return fallo(SIN_MICROFONO);
        contexto_ = pa_context_new(pa_threaded_mainloop_get_api(bucle_), "Sibra");
        if (!contexto_) return fallo(SIN_MICROFONO);
        pa_context_set_state_callback(contexto_, &FlujoPulse::al_cambiar_contexto, this);
        if (pa_context_connect(contexto_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return fallo(SIN_MICROFONO);
        if (pa_threaded_mainloop_start(bucle_) < 0) return fallo("no se pudo arrancar el hilo de sonido");
        const auto limite = Reloj::now() + PLAZO_SERVIDOR;

        pa_threaded_mainloop_lock(bucle_);
        Hecho hecho = esperar_contexto(limite);
        if (hecho) hecho = conectar_flujo(configuracion, limite);
        if (hecho) listo_.store(true);
        pa_threaded_mainloop_unlock(bucle_);
        return hecho;
    }

private:
    // With the loop locked. Waits in short steps, as the loop's own wait has no time limit.
    template <typename Listo>
    Hecho esperar(Listo listo, Reloj::time_point limite) {
        while (!listo()) {
            if (Reloj::now() > limite) return fallo("el servidor de sonido no responde");
            pa_threaded_mainloop_unlock(bucle_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pa_threaded_mainloop_lock(bucle_);
        }
        return {};
    }

    Hecho esperar_contexto(Reloj::time_point limite) {
        bool malo = false;
        Hecho h = esperar(
            [&] {
                const pa_context_state_t e = pa_context_get_state(contexto_);
                malo = !PA_CONTEXT_IS_GOOD(e);
                return malo || e == PA_CONTEXT_READY;
            },
            limite);
        if (!h) return h;
        if (malo) return fallo(SIN_MICROFONO);
        return {};
    }

    Hecho conectar_flujo(const ConfigEntrada& configuracion, Reloj::time_point limite) {
        pa_sample_spec formato{PA_SAMPLE_FLOAT32LE, configuracion.frecuencia,
                               static_cast<std::uint8_t>(configuracion.canales == 0 ? 1 : configuracion.canales)};
        if (!pa_sample_spec_valid(&formato)) return fallo("formato de micrófono no válido");
        flujo_ = pa_stream_new(contexto_, "Dictado", &formato, nullptr);
        if (!flujo_) return fallo(texto_pulse(pa_context_errno(contexto_)));
        pa_stream_set_read_callback(flujo_, &FlujoPulse::al_leer, this);
        pa_stream_set_state_callback(flujo_, &FlujoPulse::al_cambiar_flujo, this);
        pa_buffer_attr atributos{};
        atributos.maxlength = static_cast<std::uint32_t>(-1);
        atributos.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FRAGMENTO_MS * 1000, &formato));
        if (pa_stream_connect_record(flujo_, nullptr, &atributos, PA_STREAM_ADJUST_LATENCY) < 0)
            return fallo(texto_pulse(pa_context_errno(contexto_)));
        bool malo = false;
        Hecho h = esperar(
            [&] {
                const pa_stream_state_t e = pa_stream_get_state(flujo_);
                malo = !PA_STREAM_IS_GOOD(e);
                return malo || e == PA_STREAM_READY;
            },
            limite);
        if (!h) return h;
        if (malo) return fallo(texto_pulse(pa_context_errno(contexto_)));
        return {};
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

    void fallar() {
        if (!listo_.load() || avisado_) return;
        avisado_ = true;
        al_fallar_(texto_pulse(pa_context_errno(contexto_)));
    }

    static void al_cambiar_flujo(pa_stream* s, void* datos) {
        if (pa_stream_get_state(s) == PA_STREAM_FAILED) static_cast<FlujoPulse*>(datos)->fallar();
    }

    static void al_cambiar_contexto(pa_context* c, void* datos) {
        if (pa_context_get_state(c) == PA_CONTEXT_FAILED) static_cast<FlujoPulse*>(datos)->fallar();
    }

    AlRecibirAudio al_recibir_;
    AlFallarAudio al_fallar_;
    pa_threaded_mainloop* bucle_ = nullptr;
    pa_context* contexto_ = nullptr;
    pa_stream* flujo_ = nullptr;
    std::atomic<bool> listo_{false};
    bool avisado_ = false;
};

class MicrofonoPulse final : public Microfono {
public:
    Resultado<ConfigEntrada> configuracion() override { return Consulta().ejecutar(); }

    Resultado<std::unique_ptr<FlujoEntrada>> abrir(const ConfigEntrada& configuracion, AlRecibirAudio al_recibir,
                                                   AlFallarAudio al_fallar) override {
        auto flujo = std::make_unique<FlujoPulse>(std::move(al_recibir), std::move(al_fallar));
        Hecho hecho = flujo->abrir(configuracion);
        if (!hecho) return hecho.fallo();
        return std::unique_ptr<FlujoEntrada>(std::move(flujo));
    }
};

}  // namespace

std::unique_ptr<Microfono> crear_microfono_pulse() { return std::make_unique<MicrofonoPulse>(); }
