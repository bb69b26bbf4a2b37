#include "comun/hilo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

struct Informes {
    std::mutex candado;
    std::condition_variable llegada;
    std::vector<std::string> lineas;
};

Informes& informes() {
    static Informes& i = *new Informes;
    return i;
}

void anotar(std::string_view m) noexcept {
    std::lock_guard<std::mutex> c(informes().candado);
    informes().lineas.emplace_back(m);
    informes().llegada.notify_all();
}

bool esperar_informes(std::size_t n) {
    std::unique_lock<std::mutex> c(informes().candado);
    return informes().llegada.wait_for(c, std::chrono::seconds(10), [&] { return informes().lineas.size() >= n; });
}

}  // namespace

TEST(LanzarHilo, CorreLaTareaYUnaExcepcionSoloDejaSuLinea) {
    fijar_informador(anotar);
    // A move-only task runs once, on a thread of its own.
    auto hecho = std::make_shared<std::promise<int>>();
    auto valor = hecho->get_future();
    auto dato = std::make_unique<int>(7);
    ASSERT_TRUE(lanzar_hilo("[prueba] una tarea", [hecho, dato = std::move(dato)] { hecho->set_value(*dato); }));
    EXPECT_EQ(valor.get(), 7);

    ASSERT_TRUE(lanzar_hilo("[prueba] la que falla", [] { throw std::runtime_error("se rompió"); }));
    ASSERT_TRUE(lanzar_hilo("[prueba] la que lanza otra cosa", [] { throw 42; }));
    ASSERT_TRUE(esperar_informes(2));
    {
        std::lock_guard<std::mutex> c(informes().candado);
        std::sort(informes().lineas.begin(), informes().lineas.end());
        EXPECT_EQ(informes().lineas,
                  (std::vector<std::string>{"[prueba] la que falla: se rompió",
                                            "[prueba] la que lanza otra cosa: excepción desconocida"}));
    }
    fijar_informador(nullptr);
}
