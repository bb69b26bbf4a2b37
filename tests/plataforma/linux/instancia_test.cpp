#include "plataforma/instancia.hpp"

#include "plataforma/inspeccion.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path carpeta_ejecucion(fs::perms permisos) {
    std::random_device azar;
    auto c = fs::temp_directory_path() / ("sibra-rt-" + std::to_string(azar()) + std::to_string(azar()));
    fs::create_directories(c);
    fs::permissions(c, permisos);
    setenv("XDG_RUNTIME_DIR", c.c_str(), 1);
    return c;
}

// Every descriptor that names the lock or the socket must be close-on-exec, or a restarted image
// would inherit the lock and quit as a second instance.
void comprobar_cloexec() {
    int vistos = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::string destino = fs::read_symlink(e.path(), ec).string();
        if (destino.find("sibra.lock") == std::string::npos && destino.find("socket:") == std::string::npos) continue;
        int fd = std::stoi(e.path().filename().string());
        int banderas = fcntl(fd, F_GETFD);
        if (banderas < 0) continue;
        EXPECT_TRUE(banderas & FD_CLOEXEC) << destino;
        ++vistos;
    }
    EXPECT_GE(vistos, 2);
}

TEST(InstanciaUnica, LaSegundaLlamadaPasaSuPedidoALaPrimera) {
    auto carpeta = carpeta_ejecucion(fs::perms::owner_all);
    auto primera = reclamar_instancia("mostrar");
    ASSERT_TRUE(primera.ok()) << primera.error();
    ASSERT_TRUE(primera->primaria);
    std::mutex m;
    std::vector<std::string> recibidos;
    primera->primaria->atender([&](const std::string& pedido) {
        std::lock_guard c(m);
        recibidos.push_back(pedido);
        return std::string("ok");
    });
    comprobar_cloexec();

    // Several launches at once: none becomes a second primary, every request arrives.
    std::atomic<int> reenviados{0};
    std::vector<std::thread> hilos;
    for (int i = 0; i < 6; ++i)
        hilos.emplace_back([&] {
            auto otra = reclamar_instancia("mostrar");
            if (otra.ok() && !otra->primaria && otra->respuesta == "ok") ++reenviados;
        });
    for (auto& h : hilos) h.join();
    EXPECT_EQ(reenviados.load(), 6);
    {
        std::lock_guard c(m);
        EXPECT_EQ(recibidos, std::vector<std::string>(6, "mostrar"));
    }
    auto directo = pedir_a_instancia("otra cosa");
    ASSERT_TRUE(directo.ok());
    EXPECT_EQ(*directo, "ok");
    fs::remove_all(carpeta);
}

TEST(InstanciaUnica, UnaCarpetaQueOtrosPuedenLeerSeRechaza) {
    auto carpeta = carpeta_ejecucion(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    auto r = reclamar_instancia("mostrar");
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(fs::exists(carpeta / "sibra.lock"));
    fs::remove_all(carpeta);
}

}  // namespace
