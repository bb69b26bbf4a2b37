#include "plataforma/linux/sonido_pulse.hpp"

#include "plataforma/linux/detalle/wav.hpp"

#include <pulse/pulseaudio.h>

#include <cstring>
#include <mutex>
#include <set>

namespace {

struct Pcm {
    pa_sample_spec formato{};
    const std::uint8_t* datos = nullptr;
    std::size_t largo = 0;
};

// 16-bit PCM in a format PulseAudio takes.
bool pcm_para_pulse(std::span<const std::uint8_t> wav, Pcm& pcm) {
    const auto w = leer_wav(wav);
    if (!w || w->canales > PA_CHANNELS_MAX) return false;
    pcm.formato = {PA_SAMPLE_S16LE, w->frecuencia, std::uint8_t(w->canales)};
    if (!pa_sample_spec_valid(&pcm.formato)) return false;
    pcm.datos = w->datos;
    pcm.largo = w->largo;
    return true;
}

class ReproductorPulse;

struct Trabajo {
    ReproductorPulse* dueno;
    pa_stream* flujo;
    Pcm pcm;
    std::size_t escrito = 0;
};

class ReproductorPulse final : public ReproductorSonido {
public:
    ReproductorPulse() : bucle_(pa_threaded_mainloop_new()) {
        if (bucle_ && pa_threaded_mainloop_start(bucle_) < 0) {
            pa_threaded_mainloop_free(bucle_);
            bucle_ = nullptr;
        }
    }

    ~ReproductorPulse() override {
        if (!bucle_) return;
        pa_threaded_mainloop_lock(bucle_);
        for (Trabajo* t : trabajos_) {
            pa_stream_set_write_callback(t->flujo, nullptr, nullptr);
            pa_stream_set_state_callback(t->flujo, nullptr, nullptr);
            pa_stream_disconnect(t->flujo);
            pa_stream_unref(t->flujo);
            delete t;
        }
        trabajos_.clear();
        soltar_contexto();
        pa_threaded_mainloop_unlock(bucle_);
        pa_threaded_mainloop_stop(bucle_);
        pa_threaded_mainloop_free(bucle_);
    }

    void reproducir(std::span<const std::uint8_t> wav) override {
        Pcm pcm;
        if (!bucle_ || !pcm_para_pulse(wav, pcm)) return;
        pa_threaded_mainloop_lock(bucle_);
        if (conectar()) empezar(pcm);
        pa_threaded_mainloop_unlock(bucle_);
    }

private:
    // With the loop's lock held.
    bool conectar() {
        if (contexto_ && pa_context_get_state(contexto_) == PA_CONTEXT_READY) return true;
        soltar_contexto();
        contexto_ = pa_context_new(pa_threaded_mainloop_get_api(bucle_), "Sibra");
        if (!contexto_) return false;
        pa_context_set_state_callback(
            contexto_,
            [](pa_context*, void* b) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(b), 0); },
            bucle_);
        if (pa_context_connect(contexto_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            soltar_contexto();
            return false;
        }
        pa_context_state_t estado;
        while ((estado = pa_context_get_state(contexto_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(estado))
            pa_threaded_mainloop_wait(bucle_);
        if (estado != PA_CONTEXT_READY) {
            soltar_contexto();
            return false;
        }
        return true;
    }

    void soltar_contexto() {
        if (!contexto_) return;
        pa_context_set_state_callback(contexto_, nullptr, nullptr);
        pa_context_disconnect(contexto_);
        pa_context_unref(contexto_);
        contexto_ = nullptr;
    }

    void empezar(const Pcm& pcm) {
        pa_proplist* propiedades = pa_proplist_new();
        pa_proplist_sets(propiedades, PA_PROP_MEDIA_ROLE, "event");
        pa_stream* flujo = pa_stream_new_with_proplist(contexto_, "aviso", &pcm.formato, nullptr, propiedades);
        pa_proplist_free(propiedades);
        if (!flujo) return;
        auto* t = new Trabajo{this, flujo, pcm};
        trabajos_.insert(t);
        pa_stream_set_write_callback(flujo, al_escribir, t);
        pa_stream_set_state_callback(flujo, al_cambiar, t);
        if (pa_stream_connect_playback(flujo, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) acabar(t);
    }

    // On the loop's thread, or with its lock held.
    static void acabar(Trabajo* t) {
        pa_stream_set_write_callback(t->flujo, nullptr, nullptr);
        pa_stream_set_state_callback(t->flujo, nullptr, nullptr);
        pa_stream_disconnect(t->flujo);
        pa_stream_unref(t->flujo);
        t->dueno->trabajos_.erase(t);
        delete t;
    }

    static void al_cambiar(pa_stream* flujo, void* u) {
        const pa_stream_state_t estado = pa_stream_get_state(flujo);
        if (estado == PA_STREAM_FAILED || estado == PA_STREAM_TERMINATED) acabar(static_cast<Trabajo*>(u));
    }

    static void al_escribir(pa_stream* flujo, std::size_t bytes, void* u) {
        auto* t = static_cast<Trabajo*>(u);
        const std::size_t n = std::min(bytes, t->pcm.largo - t->escrito);
        if (n > 0 && pa_stream_write(flujo, t->pcm.datos + t->escrito, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return acabar(t);
        t->escrito += n;
        if (t->escrito < t->pcm.largo) return;
        pa_stream_set_write_callback(flujo, nullptr, nullptr);
        pa_operation* vaciado = pa_stream_drain(
            flujo, [](pa_stream*, int, void* u) { acabar(static_cast<Trabajo*>(u)); }, t);
        if (vaciado) pa_operation_unref(vaciado);
        else acabar(t);
    }

    pa_threaded_mainloop* bucle_ = nullptr;
    pa_context* contexto_ = nullptr;
    std::set<Trabajo*> trabajos_;  // guarded by the loop's lock
};

}  // namespace

std::unique_ptr<ReproductorSonido> crear_reproductor_pulse() { return std::make_unique<ReproductorPulse>(); }
