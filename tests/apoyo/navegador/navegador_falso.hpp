#pragma once

#include "plataforma/navegador.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A browser for tests: opening an address fetches it, follows the service's redirect to the loopback
// listener like a real browser (the part after "#" stays in the browser), and runs what the bridge page's
// script does, sending the fragment back as a query. Each opening runs on a thread of its own.
class NavegadorFalso final : public Navegador {
public:
    struct Visita {
        std::string url;
        int estado = 0;  // 0: no answer
        std::string cuerpo;
    };

    ~NavegadorFalso() override;

    std::optional<int> abrir(const std::string& url) override;

    // Paths requested on the loopback origin before the return (stray or forged requests).
    void fijar_previas(std::vector<std::string> rutas);
    // false: the user never comes back from the service's page.
    void fijar_vuelta(bool volver);
    // Makes opening fail with a system error code, as with no browser installed.
    void fijar_fallo(bool fallar);

    std::vector<std::string> abiertas() const;
    std::vector<Visita> visitas() const;
    // Waits until every opening so far has finished browsing.
    bool esperar_fin(std::chrono::milliseconds limite);

private:
    void navegar_(std::string url);
    Visita visitar_(const std::string& url);

    mutable std::mutex candado_;
    std::condition_variable fin_;
    std::vector<std::thread> hilos_;
    std::vector<std::string> previas_;
    bool volver_ = true;
    bool fallar_ = false;
    int en_curso_ = 0;
    std::vector<std::string> abiertas_;
    std::vector<Visita> visitas_;
};
