// Question dialogs on the wine desktop: not modal, answered once, through the UI thread's poster.
#include "plataforma/dialogos.hpp"

#include "apoyo_windows.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/windows/detalle/hilo_ui.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

struct ColaUi {
    std::mutex candado;
    std::deque<std::function<void()>> tareas;
    void correr() {
        std::unique_lock l(candado);
        while (!tareas.empty()) {
            auto t = std::move(tareas.front());
            tareas.pop_front();
            l.unlock();
            t();
            l.lock();
        }
    }
};

HWND buscar(const std::wstring& titulo) { return FindWindowW(nullptr, titulo.c_str()); }

TEST(Dialogos, PreguntaSinBloquearYRespondeUnaVezEnElHiloDeLaInterfaz) {
    ColaUi cola;
    fijar_publicador_ui([&](std::function<void()> t) {
        std::lock_guard l(cola.candado);
        cola.tareas.push_back(std::move(t));
    });
    auto dialogos = crear_dialogos();
    std::vector<bool> respuestas;
    const std::thread::id hilo_ui = std::this_thread::get_id();
    bool en_hilo_ui = true;
    auto respuesta = [&](bool si) {
        en_hilo_ui = en_hilo_ui && std::this_thread::get_id() == hilo_ui;
        respuestas.push_back(si);
    };
    const std::wstring titulo = L"Actualizaci\u00f3n \u2713";
    dialogos->preguntar({"Actualización ✓", "Versión 1.0.6 %s %n", "Actualizar ahora", "Más tarde"}, respuesta);
    HWND d = nullptr;
    ASSERT_TRUE(esperar_hasta([&] { return (d = buscar(titulo)) != nullptr; }, 20000)) << "no se vio el diálogo";
    // Enter takes the default button: accept.
    PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(d, WM_KEYUP, VK_RETURN, 0);
    ASSERT_TRUE(esperar_hasta(
        [&] {
            cola.correr();
            return !respuestas.empty();
        },
        20000));

    dialogos->preguntar({"Actualización ✓", "otra", "Actualizar ahora", "Más tarde"}, respuesta);
    ASSERT_TRUE(esperar_hasta([&] { return (d = buscar(titulo)) != nullptr; }, 20000));
    PostMessageW(d, WM_CLOSE, 0, 0);
    ASSERT_TRUE(esperar_hasta(
        [&] {
            cola.correr();
            return respuestas.size() >= 2;
        },
        20000));
    Sleep(200);
    cola.correr();
    EXPECT_EQ(respuestas, (std::vector<bool>{true, false}));
    EXPECT_TRUE(en_hilo_ui);
    fijar_publicador_ui(nullptr);
}

}  // namespace
