#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// Message channel between threads: unbounded, many senders, one receiver. A send never blocks and fails
// (returns false, which senders ignore) once the receiver is gone; the receiver learns when every sender
// is gone. Senders are copied to hand them to other threads; the receiver is moved, never copied.

namespace detalle_canal {

template <typename T>
class Destino {
public:
    virtual ~Destino() = default;
    virtual bool entregar(T&& mensaje) = 0;
    virtual void alta_emisor() = 0;
    virtual void baja_emisor() = 0;
};

template <typename T>
class Cola final : public Destino<T> {
public:
    bool entregar(T&& mensaje) override {
        std::function<void()> tambien;
        {
            std::lock_guard candado(mutex_);
            if (!hay_receptor_) return false;
            mensajes_.push_back(std::move(mensaje));
            tambien = al_entregar_;
        }
        aviso_.notify_one();
        if (tambien) tambien();
        return true;
    }
    void avisar_tambien(std::function<void()> aviso) {
        std::lock_guard candado(mutex_);
        al_entregar_ = std::move(aviso);
    }
    // Ends the current (or the next) wait early, without a message.
    void despertar() {
        {
            std::lock_guard candado(mutex_);
            despierto_ = true;
        }
        aviso_.notify_one();
    }
    void alta_emisor() override {
        std::lock_guard candado(mutex_);
        ++emisores_;
    }
    void baja_emisor() override {
        bool ultimo = false;
        {
            std::lock_guard candado(mutex_);
            ultimo = --emisores_ == 0;
        }
        if (ultimo) aviso_.notify_all();
    }

    void cerrar_receptor() {
        std::deque<T> restos;
        {
            std::lock_guard candado(mutex_);
            hay_receptor_ = false;
            restos.swap(mensajes_);
        }
    }
    std::optional<T> probar() {
        std::lock_guard candado(mutex_);
        return sacar();
    }
    // Empty result with `desconectado` false: the time ran out.
    std::pair<std::optional<T>, bool> esperar(std::chrono::milliseconds plazo) {
        std::unique_lock candado(mutex_);
        if (mensajes_.empty() && emisores_ != 0 && plazo.count() > 0 && !despierto_)
            aviso_.wait_for(candado, plazo, [&] { return !mensajes_.empty() || emisores_ == 0 || despierto_; });
        despierto_ = false;
        if (!mensajes_.empty()) return {sacar(), false};
        return {std::nullopt, emisores_ == 0};
    }
    bool sin_emisores() {
        std::lock_guard candado(mutex_);
        return emisores_ == 0;
    }
    bool hay_mensajes() {
        std::lock_guard candado(mutex_);
        return !mensajes_.empty();
    }

private:
    std::optional<T> sacar() {
        if (mensajes_.empty()) return std::nullopt;
        std::optional<T> m(std::move(mensajes_.front()));
        mensajes_.pop_front();
        return m;
    }

    std::mutex mutex_;
    std::condition_variable aviso_;
    std::deque<T> mensajes_;
    std::size_t emisores_ = 0;
    bool hay_receptor_ = true;
    bool despierto_ = false;
    std::function<void()> al_entregar_;
};

}  // namespace detalle_canal

template <typename T>
class Emisor {
public:
    Emisor() = default;
    explicit Emisor(std::shared_ptr<detalle_canal::Destino<T>> destino) : destino_(std::move(destino)) {
        if (destino_) destino_->alta_emisor();
    }
    Emisor(const Emisor& otro) : Emisor(otro.destino_) {}
    Emisor(Emisor&& otro) noexcept : destino_(std::move(otro.destino_)) {}
    Emisor& operator=(Emisor otro) noexcept {
        std::swap(destino_, otro.destino_);
        return *this;
    }
    ~Emisor() {
        if (destino_) destino_->baja_emisor();
    }

    // Callable from any thread. False when the receiver is gone (or this sender is empty).
    bool enviar(T mensaje) const { return destino_ && destino_->entregar(std::move(mensaje)); }

    // A sender of U whose messages reach this channel through `convertir`. It counts as one sender of
    // this channel for as long as any copy of it lives.
    template <typename U>
    Emisor<U> convertido(std::function<T(U&&)> convertir) const;

private:
    std::shared_ptr<detalle_canal::Destino<T>> destino_;
};

namespace detalle_canal {

template <typename U, typename T>
class Conversion final : public Destino<U> {
public:
    Conversion(Emisor<T> destino, std::function<T(U&&)> convertir)
        : destino_(std::move(destino)), convertir_(std::move(convertir)) {}
    bool entregar(U&& mensaje) override { return destino_.enviar(convertir_(std::move(mensaje))); }
    void alta_emisor() override {}
    void baja_emisor() override {}

private:
    Emisor<T> destino_;
    std::function<T(U&&)> convertir_;
};

}  // namespace detalle_canal

template <typename T>
template <typename U>
Emisor<U> Emisor<T>::convertido(std::function<T(U&&)> convertir) const {
    return Emisor<U>(std::make_shared<detalle_canal::Conversion<U, T>>(*this, std::move(convertir)));
}

// What a timed wait on a receiver brought: a message, or none because the time ran out or because every
// sender is gone (`desconectado`).
template <typename T>
struct Recibido {
    std::optional<T> mensaje;
    bool desconectado = false;
};

// The receiving end; used by one thread at a time.
template <typename T>
class Receptor {
public:
    Receptor() = default;
    explicit Receptor(std::shared_ptr<detalle_canal::Cola<T>> cola) : cola_(std::move(cola)) {}
    Receptor(const Receptor&) = delete;
    Receptor& operator=(const Receptor&) = delete;
    Receptor(Receptor&& otro) noexcept = default;
    Receptor& operator=(Receptor&& otro) noexcept {
        if (this != &otro) {
            cerrar();
            cola_ = std::move(otro.cola_);
        }
        return *this;
    }
    ~Receptor() { cerrar(); }

    // One waiting message, without waiting.
    std::optional<T> probar() { return cola_ ? cola_->probar() : std::nullopt; }

    // Waits up to `plazo` for a message.
    Recibido<T> esperar(std::chrono::milliseconds plazo) {
        if (!cola_) return {std::nullopt, true};
        auto [mensaje, desconectado] = cola_->esperar(plazo);
        return {std::move(mensaje), desconectado};
    }

    // True when every sender is gone (messages may still wait).
    bool sin_emisores() const { return !cola_ || cola_->sin_emisores(); }
    // True when a message waits, without taking it.
    bool hay_mensajes() const { return cola_ && cola_->hay_mensajes(); }

    // Callable from any thread: ends this receiver's current or next wait early, as if its time had run
    // out. It keeps the channel neither open nor alive.
    std::function<void()> despertador() const {
        std::weak_ptr<detalle_canal::Cola<T>> cola = cola_;
        return [cola] {
            if (auto c = cola.lock()) c->despertar();
        };
    }
    // `aviso` runs on the sender's thread after each message is queued here.
    void al_recibir(std::function<void()> aviso) {
        if (cola_) cola_->avisar_tambien(std::move(aviso));
    }

private:
    void cerrar() {
        if (cola_) cola_->cerrar_receptor();
        cola_.reset();
    }
    std::shared_ptr<detalle_canal::Cola<T>> cola_;
};

template <typename T>
struct Canal {
    Emisor<T> emisor;
    Receptor<T> receptor;
};

template <typename T>
Canal<T> crear_canal() {
    auto cola = std::make_shared<detalle_canal::Cola<T>>();
    return Canal<T>{Emisor<T>(cola), Receptor<T>(cola)};
}
