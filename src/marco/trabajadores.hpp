#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace marco {

// A pool of worker threads that grows while every worker is busy, up to `maximo`, so that one slow
// task never holds up the next. Tasks run in the order given when they wait for a worker. An
// exception thrown by a task is caught there. The destructor waits for the tasks under way.
class Trabajadores {
public:
    explicit Trabajadores(std::size_t maximo = 16);
    ~Trabajadores();
    Trabajadores(const Trabajadores&) = delete;
    Trabajadores& operator=(const Trabajadores&) = delete;

    // Any thread. False when no thread could be started and none exists to run it.
    bool enviar(std::function<void()> tarea);

private:
    void trabajar();

    std::size_t maximo_;
    std::mutex candado_;
    std::condition_variable hay_tarea_;
    std::deque<std::function<void()>> cola_;
    std::vector<std::thread> hilos_;
    std::size_t libres_ = 0;
    bool parar_ = false;
};

}  // namespace marco
