#include "plataforma/linux/sonido_pulse.hpp"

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

std::uint32_t leer32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t leer16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// 16-bit PCM only. Walks the chunks: a LIST (or any other) chunk may sit between "fmt " and "data".
bool leer_wav(std::span<const std::uint8_t> wav, Pcm& pcm) {
    const std::uint8_t* p = wav.data();
    const std::size_t n = wav.size();
    if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    bool hay_formato = false;
    for (std::size_t pos = 12; pos + 8 <= n;) {
        const std::uint32_t largo = leer32(p + pos + 4);
        if (std::memcmp(p + pos, "fmt ", 4) == 0 && largo >= 16 && pos + 8 + 16 <= n) {
            const std::uint16_t codigo = leer16(p + pos + 8), canales = leer16(p + pos + 10);
            const std::uint32_t frecuencia = leer32(p + pos + 12);
            const std::uint16_t bits = leer16(p + pos + 22);
            if (codigo != 1 || bits != 16 || canales == 0 || canales > PA_CHANNELS_MAX) return false;
            pcm.formato = {PA_SAMPLE_S16LE, frecuencia, std::uint8_t(canales)};
            if (!pa_sample_spec_valid(&pcm.formato)) return false;
            hay_formato = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0 && hay_formato) {
            pcm.datos = p + pos + 8;
            pcm.largo = std::min<std::size_t>(largo, n - pos - 8);
            return pcm.largo > 0;
        }
        const std::size_t salto = 8 + std::size_t(largo) + (largo & 1);
        if (salto > n - pos) break;
        pos += salto;
    }
    return false;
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
        if (!bucle_ || !leer_wav(wav, pcm)) return;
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
            contexto_, [](pa_context*, void* b) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(b), 0); },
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
        if (pa_stream_connect_playback(flujo, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0)
            acabar(t);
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
        pa_operation* vaciado = pa_stream_drain(flujo, [](pa_stream*, int, void* u) { acabar(static_cast<Trabajo*>(u)); }, t);
        if (vaciado) pa_operation_unref(vaciado);
        else acabar(t);
    }

    pa_threaded_mainloop* bucle_ = nullptr;
    pa_context* contexto_ = nullptr;
    std::set<Trabajo*> trabajos_;  // guarded by the loop's lock
};

}  // namespace

std::unique_ptr<ReproductorSonido> crear_reproductor_pulse() { return std::make_unique<ReproductorPulse>(); }
