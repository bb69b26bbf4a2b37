#include "datos/bitacora.hpp"

#include "datos/carpeta_prueba.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// 2024-03-31 00:59:59.999 UTC, one millisecond before Madrid moves from 02:00 CET to 03:00 CEST.
system_clock::time_point reloj_fijo() { return system_clock::time_point(milliseconds(1711846799999)); }

class Bitacora : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
    std::filesystem::path archivo() const { return carpeta.archivo("bitacora.log"); }
    void SetUp() override { fijar_reloj_bitacora(reloj_fijo); }
    void TearDown() override { fijar_reloj_bitacora(nullptr); }
};

const std::string PREFIJO = "2024-03-31 01:59:59.999 ";

}  // namespace

TEST_F(Bitacora, LineaConHoraLocalYMilisegundos) {
    EXPECT_EQ(linea_bitacora(reloj_fijo(), "[arranque] Sibra 1.0.5"), "2024-03-31 01:59:59.999 [arranque] Sibra 1.0.5");
    EXPECT_EQ(linea_bitacora(reloj_fijo() + milliseconds(1), "x"), "2024-03-31 03:00:00.000 x");
    EXPECT_EQ(linea_bitacora(system_clock::time_point(milliseconds(1704067200007)), "y"), "2024-01-01 01:00:00.007 y");
}

TEST_F(Bitacora, AnadeLineasSinTocarElMensaje) {
    registrar("[atajo] uno");
    registrar("[atajo] dos\n");
    registrar("ñ \xFF");
    EXPECT_EQ(leer_todo(archivo()), PREFIJO + "[atajo] uno\n" + PREFIJO + "[atajo] dos\n\n" + PREFIJO + "ñ \xFF\n");
#ifndef _WIN32
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(archivo()).permissions() & perms::all, perms::owner_read | perms::owner_write);
#endif
}

TEST_F(Bitacora, RecorteAlPasarElLimite) {
    struct Caso {
        const char* nombre;
        std::string contenido;
        std::string queda;  // what precedes the new line
    };
    std::string con_salto(600000, 'a');
    con_salto[299999] = '\n';  // before the middle: ignored
    con_salto[300010] = '\n';
    con_salto[400000] = '\n';
    std::string uno_de_mas(524289, 'd');
    uno_de_mas[262200] = '\n';
    std::string sin_salto(524289, 'b');
    sin_salto[10] = '\n';
    const std::vector<Caso> casos = {
        {"justo en el limite", std::string(524288, 'c'), std::string(524288, 'c')},
        {"un byte de mas", uno_de_mas, uno_de_mas.substr(262201)},
        {"salto tras la mitad", con_salto, con_salto.substr(300011)},
        {"sin salto en la segunda mitad", sin_salto, sin_salto.substr(262144)},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        escribir_todo(archivo(), caso.contenido);
        registrar("fin");
        const std::string resultado = leer_todo(archivo());
        EXPECT_EQ(resultado.size(), caso.queda.size() + PREFIJO.size() + 4);
        EXPECT_TRUE(resultado == caso.queda + PREFIJO + "fin\n");
    }
}

TEST_F(Bitacora, SinCarpetaNoHaceNadaNiFalla) {
    sin_carpeta_usuario();
    registrar("[arranque] nada");
    EXPECT_FALSE(std::filesystem::exists(carpeta.carpeta()));
}

TEST_F(Bitacora, CarpetaImposibleNoFalla) {
    // The per-user folder's place is taken by a file: nothing can be created, and nothing is reported.
    escribir_todo(carpeta.carpeta(), "no soy una carpeta");
    registrar("[arranque] nada");
    EXPECT_EQ(leer_todo(carpeta.carpeta()), "no soy una carpeta");
}

TEST_F(Bitacora, UnAvisoQueLaBitacoraNoTomaVaALaSalidaDeError) {
    EXPECT_TRUE(registrar_comprobado("[atajo] escrito"));
    testing::internal::CaptureStderr();
    registrar_o_avisar("[atajo] en la bitacora");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(leer_todo(archivo()), PREFIJO + "[atajo] escrito\n" + PREFIJO + "[atajo] en la bitacora\n");

    std::filesystem::remove_all(carpeta.carpeta());
    escribir_todo(carpeta.carpeta(), "no soy una carpeta");
    EXPECT_FALSE(registrar_comprobado("[atajo] perdido"));
    testing::internal::CaptureStderr();
    registrar_o_avisar("[atajo] no se pudo guardar en el historial: disco lleno");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[atajo] no se pudo guardar en el historial: disco lleno\n");
}

TEST_F(Bitacora, HilosALaVezDejanLineasEnteras) {
    constexpr int HILOS = 8, LINEAS = 50;
    std::vector<std::thread> hilos;
    for (int h = 0; h < HILOS; ++h)
        hilos.emplace_back([h] {
            for (int i = 0; i < LINEAS; ++i)
                registrar("[prueba] hilo " + std::to_string(h) + " " + std::string(100, 'x'));
        });
    for (auto& hilo : hilos) hilo.join();
    const std::string todo = leer_todo(archivo());
    std::size_t lineas = 0, inicio = 0;
    for (std::size_t fin; (fin = todo.find('\n', inicio)) != std::string::npos; inicio = fin + 1, ++lineas) {
        const std::string linea = todo.substr(inicio, fin - inicio);
        ASSERT_EQ(linea.rfind(PREFIJO + "[prueba] hilo ", 0), 0u) << linea;
        ASSERT_EQ(linea.substr(linea.size() - 100), std::string(100, 'x'));
    }
    EXPECT_EQ(lineas, static_cast<std::size_t>(HILOS * LINEAS));
    EXPECT_EQ(inicio, todo.size());
}

// Another program (an antivirus, an editor, the user) may set the log aside or delete it while we write
// to it: Windows refuses both while a handle that does not share delete access holds the file.
TEST_F(Bitacora, OtroProgramaApartaYBorraLaBitacoraMientrasSeEscribe) {
    registrar("[prueba] primera");
    std::atomic<bool> fin{false};
    std::thread escritor([&] {
        while (!fin) registrar("[prueba] " + std::string(100, 'x'));
    });
    std::vector<std::string> fallos;
    for (int i = 0; i < 200 && fallos.empty(); ++i) {
        // Only this loop takes the log away, so once the writer has made it again it stays until renamed.
        const auto limite = steady_clock::now() + seconds(10);
        while (!std::filesystem::exists(archivo()) && steady_clock::now() < limite) std::this_thread::yield();
        const std::filesystem::path aparte = carpeta.archivo("aparte-" + std::to_string(i) + ".log");
        std::error_code ec;
        std::filesystem::rename(archivo(), aparte, ec);
        if (ec) fallos.push_back("al apartarla: " + ec.message());
        else if (!std::filesystem::remove(aparte, ec) || ec) fallos.push_back("al borrarla: " + ec.message());
    }
    fin = true;
    escritor.join();
    EXPECT_TRUE(fallos.empty()) << fallos.front();
    registrar("[prueba] ultima");
    EXPECT_TRUE(leer_todo(archivo()).ends_with(PREFIJO + "[prueba] ultima\n"));
}
