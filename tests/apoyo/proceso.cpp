#include "apoyo/proceso.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ProcesoPrueba::ProcesoPrueba(std::vector<std::string> argumentos) {
    int a[2], b[2];
    if (pipe2(a, O_CLOEXEC) != 0) return;
    if (pipe2(b, O_CLOEXEC) != 0) {
        close(a[0]);
        close(a[1]);
        return;
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, a[0], 0);
    posix_spawn_file_actions_adddup2(&acciones, b[1], 1);
    std::vector<char*> argv;
    for (auto& s : argumentos) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&acciones);
    close(a[0]);
    close(b[1]);
    entrada_ = a[1];
    salida_ = b[0];
    lector_ = std::thread([this] { leer(); });
}

ProcesoPrueba::~ProcesoPrueba() {
    if (entrada_ >= 0) close(entrada_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(20000);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (lector_.joinable()) lector_.join();
    if (salida_ >= 0) close(salida_);
}

void ProcesoPrueba::escribir_linea(const std::string& linea) {
    std::string s = linea + "\n";
    [[maybe_unused]] auto n = write(entrada_, s.data(), s.size());
}

void ProcesoPrueba::leer() {
    std::string resto;
    char buf[4096];
    for (;;) {
        ssize_t n = read(salida_, buf, sizeof buf);
        if (n <= 0) break;
        resto.append(buf, static_cast<std::size_t>(n));
        std::size_t p;
        while ((p = resto.find('\n')) != std::string::npos) {
            {
                std::lock_guard<std::mutex> g(m_);
                lineas_.push_back(resto.substr(0, p));
            }
            cv_.notify_all();
            resto.erase(0, p + 1);
        }
    }
    std::lock_guard<std::mutex> g(m_);
    cerrado_ = true;
    cv_.notify_all();
}

std::optional<std::string> ProcesoPrueba::esperar_linea(const std::string& prefijo, std::chrono::milliseconds plazo) {
    std::unique_lock<std::mutex> g(m_);
    auto fin = std::chrono::steady_clock::now() + plazo;
    for (;;) {
        while (!lineas_.empty()) {
            std::string l = std::move(lineas_.front());
            lineas_.pop_front();
            if (l.rfind(prefijo, 0) == 0) return l;
        }
        if (cerrado_) return std::nullopt;
        if (cv_.wait_until(g, fin) == std::cv_status::timeout && lineas_.empty()) return std::nullopt;
    }
}
