#include "plataforma/instancia.hpp"

#include "plataforma/inspeccion.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Without XDG_RUNTIME_DIR the folder is sibra-<uid> in the temporary folder, where anyone may have made
// something of that name first: only a private folder of our own is used.
TEST(InstanciaUnica, LaCarpetaDeRespaldoSoloSiEsPrivadaYNuestra) {
    const fs::path tmp = carpeta_ejecucion(fs::perms::owner_all);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    const fs::path propia = tmp / ("sibra-" + std::to_string(getuid()));
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        const char* motivo;
    };
    const std::vector<Caso> casos = {
        {"de otro usuario",
         [&] {
             fs::create_directory(propia);
             fs::permissions(propia, fs::perms::owner_all);
             ASSERT_EQ(chown(propia.c_str(), getuid() + 1, getgid()), 0);
         },
         "pertenece a otro usuario"},
        {"abierta a otros",
         [&] {
             fs::create_directory(propia);
             fs::permissions(propia, fs::perms::owner_all | fs::perms::others_all);
         },
         "otros usuarios tienen acceso a ella"},
        {"enlace a una carpeta privada",
         [&] {
             fs::create_directory(tmp / "destino");
             fs::permissions(tmp / "destino", fs::perms::owner_all);
             fs::create_directory_symlink(tmp / "destino", propia);
         },
         "es un enlace simbólico"},
        {"un archivo", [&] { std::ofstream(propia) << "x"; }, "no es una carpeta"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Another user's folder can be made only by root.
        if (std::string(caso.nombre) == "de otro usuario" && getuid() != 0) continue;
        caso.preparar();
        auto r = reclamar_instancia("mostrar");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "la carpeta de ejecución " + propia.string() + " no es privada (" + caso.motivo +
                                 "); Sibra no la usa");
        EXPECT_FALSE(fs::exists(propia / "sibra.lock"));
        EXPECT_FALSE(fs::exists(tmp / "destino" / "sibra.lock"));
        fs::remove(propia);
        fs::remove_all(tmp / "destino");
    }

    // Absent: made private, and used.
    auto r = reclamar_instancia("mostrar");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->primaria);
    struct stat info{};
    ASSERT_EQ(lstat(propia.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(propia / "sibra.lock"));
    unsetenv("TMPDIR");
    fs::remove_all(tmp);
}

}  // namespace
