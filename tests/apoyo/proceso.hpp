#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A helper program started by a test, with its stdin to write orders to and its stdout read line by
// line in the background. The destructor ends it (TERM, then KILL) and waits for it.
class ProcesoPrueba {
public:
    explicit ProcesoPrueba(std::vector<std::string> argumentos);
    ~ProcesoPrueba();
    ProcesoPrueba(const ProcesoPrueba&) = delete;
    ProcesoPrueba& operator=(const ProcesoPrueba&) = delete;

    bool vivo() const { return pid_ > 0; }
    int pid() const { return pid_; }
    void escribir_linea(const std::string& linea);
    // The next unread line that starts with the prefix (earlier lines without it are dropped).
    std::optional<std::string> esperar_linea(const std::string& prefijo,
                                             std::chrono::milliseconds plazo = std::chrono::seconds(10));

private:
    void leer();
    int pid_ = -1;
    int entrada_ = -1;
    int salida_ = -1;
    std::thread lector_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> lineas_;
    bool cerrado_ = false;
};
