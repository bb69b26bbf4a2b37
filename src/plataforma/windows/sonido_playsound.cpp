#include "plataforma/windows/sonido_playsound.hpp"

#include <windows.h>
#include <mmsystem.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class ReproductorPlaySound final : public ReproductorSonido {
public:
    ReproductorPlaySound() {
        try {
            hilo_ = std::thread([this] { bucle(); });
        } catch (const std::system_error&) {
            // Without its thread the program plays nothing.
        }
    }
    ~ReproductorPlaySound() override {
        {
            std::lock_guard l(m_);
            parar_ = true;
        }
        cv_.notify_one();
        // Cuts the sound that plays now, so the thread ends soon.
        PlaySoundW(nullptr, nullptr, 0);
        if (hilo_.joinable()) hilo_.join();
    }

    void reproducir(std::span<const std::uint8_t> wav) override {
        if (wav.size() < 44 || !hilo_.joinable()) return;
        {
            std::lock_guard l(m_);
            pendiente_ = wav;
        }
        cv_.notify_one();
    }

private:
    void bucle() {
        std::unique_lock l(m_);
        while (true) {
            cv_.wait(l, [this] { return parar_ || !pendiente_.empty(); });
            if (parar_) return;
            const std::span<const std::uint8_t> wav = pendiente_;
            pendiente_ = {};
            l.unlock();
            PlaySoundW(reinterpret_cast<LPCWSTR>(wav.data()), nullptr, SND_MEMORY | SND_SYNC | SND_NODEFAULT);
            l.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::span<const std::uint8_t> pendiente_;
    bool parar_ = false;
    std::thread hilo_;
};

}  // namespace

std::unique_ptr<ReproductorSonido> crear_reproductor_playsound() { return std::make_unique<ReproductorPlaySound>(); }
