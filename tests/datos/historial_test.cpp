#include "datos/historial.hpp"

#include "datos/base_prueba.hpp"
#include "datos/carpeta_prueba.hpp"
#include "datos/diccionario.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

class Historial : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
    Base abrir() {
        auto base = abrir_historial();
        EXPECT_TRUE(base.ok()) << (base.ok() ? "" : base.error());
        return std::move(base).valor();
    }
};

std::vector<std::string> consultar_textos(Base& base, const char* sql) {
    std::vector<std::string> filas;
    sqlite3_exec(
        base.nativa(), sql,
        [](void* destino, int n, char** valores, char**) {
            std::string fila;
            for (int i = 0; i < n; ++i) fila += std::string(i ? "|" : "") + (valores[i] ? valores[i] : "NULL");
            static_cast<std::vector<std::string>*>(destino)->push_back(fila);
            return 0;
        },
        &filas, nullptr);
    return filas;
}

std::vector<std::string> textos(const json_ordenado& lista) {
    std::vector<std::string> salida;
    for (const auto& e : lista) salida.push_back(e["texto"].get<std::string>());
    return salida;
}

}  // namespace

TEST_F(Historial, AbrirCreaCarpetaYEsquemaUnaSolaVez) {
    {
        Base base = abrir();
        EXPECT_TRUE(std::filesystem::exists(carpeta.archivo("historial.sqlite")));
#ifndef _WIN32
        using std::filesystem::perms;
        EXPECT_EQ(std::filesystem::status(carpeta.archivo("historial.sqlite")).permissions() & perms::all,
                  perms::owner_read | perms::owner_write);
        EXPECT_EQ(std::filesystem::status(carpeta.carpeta()).permissions() & perms::all, perms::owner_all);
#endif
    }
    Base base = abrir();  // the second open changes nothing
    EXPECT_EQ(
        consultar_textos(
            base, "SELECT name, sql FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence' ORDER BY name"),
        (std::vector<std::string>{
            "diccionario|CREATE TABLE diccionario (\n            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "            palabra TEXT NOT NULL UNIQUE COLLATE NOCASE,\n            cuando INTEGER NOT NULL\n        )",
            "dictados|CREATE TABLE dictados (\n            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "            texto TEXT NOT NULL,\n            palabras INTEGER NOT NULL,\n"
            "            cuando INTEGER NOT NULL\n        , programa TEXT NOT NULL DEFAULT '', titulo TEXT NOT NULL "
            "DEFAULT '', ruta TEXT NOT NULL DEFAULT '')"}));
    EXPECT_EQ(consultar_textos(base, "SELECT name FROM pragma_table_info('dictados')"),
              (std::vector<std::string>{"id", "texto", "palabras", "cuando", "programa", "titulo", "ruta"}));
    EXPECT_EQ(
        consultar_textos(base, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx%' ORDER BY name"),
        (std::vector<std::string>{"idx_dictados_cuando", "idx_dictados_cuando_palabras", "idx_dictados_programa"}));
}

TEST_F(Historial, BaseAntiguaGanaLasColumnas) {
    {
        sqlite3* vieja = nullptr;
        std::filesystem::create_directories(carpeta.carpeta());
        ASSERT_EQ(sqlite3_open(carpeta.archivo("historial.sqlite").string().c_str(), &vieja), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(vieja,
                         "CREATE TABLE dictados (id INTEGER PRIMARY KEY AUTOINCREMENT, texto TEXT NOT NULL, "
                         "palabras INTEGER NOT NULL, cuando INTEGER NOT NULL);"
                         "ALTER TABLE dictados ADD COLUMN programa TEXT NOT NULL DEFAULT '';"
                         "INSERT INTO dictados (texto, palabras, cuando, programa) VALUES ('viejo', 1, 10, 'app.exe');"
                         "INSERT INTO dictados (texto, palabras, cuando) VALUES ('mas viejo', 2, 5);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(vieja);
    }
    Base base = abrir();
    EXPECT_EQ(consultar_textos(base, "SELECT name FROM pragma_table_info('dictados')"),
              (std::vector<std::string>{"id", "texto", "palabras", "cuando", "programa", "titulo", "ruta"}))
        << "the columns after the first that already existed are still added";
    auto filas = ultimos_dictados(base, 10);
    ASSERT_TRUE(filas.ok());
    ASSERT_EQ(filas->size(), 2u);
    EXPECT_EQ((*filas)[1].texto, "viejo");
    EXPECT_EQ((*filas)[1].titulo, "");
    EXPECT_EQ((*filas)[0].programa, "");
    auto programas = programas_frecuentes(base, 5);
    ASSERT_TRUE(programas.ok());
    EXPECT_EQ(*programas, (std::vector<ProgramaFrecuente>{{"app.exe", "", 1}}));
}

TEST_F(Historial, GuardarYLeerLosUltimos) {
    Base base = abrir();
    const auto antes = segundos_unix(std::chrono::system_clock::now());
    ASSERT_TRUE(guardar_dictado(base, "hola mundo", 2, "code.exe", "main.cpp", "/usr/bin/code").ok());
    ASSERT_TRUE(guardar_dictado(base, "adiós", 1, "", "", "").ok());
    const auto despues = segundos_unix(std::chrono::system_clock::now());
    auto filas = ultimos_dictados(base, 3);
    ASSERT_TRUE(filas.ok());
    ASSERT_EQ(filas->size(), 2u);
    const Dictado& d = (*filas)[1];
    EXPECT_EQ(d.id, 1);
    EXPECT_EQ(d.texto, "hola mundo");
    EXPECT_EQ(d.palabras, 2);
    EXPECT_GE(d.cuando, antes);
    EXPECT_LE(d.cuando, despues);
    EXPECT_EQ(d.programa, "code.exe");
    EXPECT_EQ(d.titulo, "main.cpp");
    EXPECT_EQ(d.ruta, "/usr/bin/code");
    EXPECT_EQ((*filas)[0].texto, "adiós");
    EXPECT_EQ(volcar_json(entrada_historial(d)), R"({"id":1,"texto":"hola mundo","palabras":2,"cuando":)" +
                                                     std::to_string(d.cuando) +
                                                     R"(,"programa":"code.exe","titulo":"main.cpp"})");
    // Newest by insertion, not by time.
    insertar_dictado(base, "antiguo pero último", 3, 100);
    EXPECT_EQ(ultimos_dictados(base, 1)->at(0).texto, "antiguo pero último");

    using namespace std::chrono;
    EXPECT_EQ(segundos_unix(system_clock::time_point(seconds(-5))), 0) << "un reloj antes de 1970 guarda 0";
    EXPECT_EQ(segundos_unix(system_clock::time_point(milliseconds(1999))), 1);
}

TEST_F(Historial, ValorDeTipoInesperadoHaceFallarLaConsulta) {
    Base base = abrir();
    insertar_dictado(base, "bien", 1, 100);
    ASSERT_EQ(sqlite3_exec(base.nativa(), "INSERT INTO dictados (texto, palabras, cuando) VALUES ('mal', 'muchas', 5)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto filas = ultimos_dictados(base, 10);
    ASSERT_FALSE(filas.ok()) << "no se devuelve media lista";
    EXPECT_FALSE(filas.error().empty());
}

TEST_F(Historial, Buscar) {
    {
        Base base = abrir();
        for (const char* texto : {"Hola a todos", "una canción", "nada", "HOLA otra vez", "İSTANBUL", "ΟΔΟΣ"})
            insertar_dictado(base, texto, 1, 100, "prog.exe", "/ruta");
    }
    struct Caso {
        std::string consulta;
        std::int64_t limite;
        std::vector<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"  HOLA\t", 300, {"HOLA otra vez", "Hola a todos"}},
        {"cancion", 300, {}},  // no accent folding
        {"CANCIÓN", 300, {"una canción"}},
        {"i̇stanbul", 300, {"İSTANBUL"}},
        {"οδος", 300, {"ΟΔΟΣ"}},
        {"prog", 300, {}},  // only the text is searched
        {"", 2, {"ΟΔΟΣ", "İSTANBUL"}},
        {"", 0, {"ΟΔΟΣ"}},
        {"", -7, {"ΟΔΟΣ"}},
        {"hola", 2, {}},  // the filter runs after the limit
        {"hola", 5000, {"HOLA otra vez", "Hola a todos"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.consulta + " " + std::to_string(caso.limite));
        auto r = historial_buscar(caso.consulta, caso.limite);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(textos(*r), caso.esperado);
    }
    auto r = historial_buscar("hola", 300);
    EXPECT_EQ((*r)[0].size(), 6u);
    EXPECT_FALSE((*r)[0].contains("ruta"));
}

TEST_F(Historial, BuscarTopaEn2000) {
    {
        Base base = abrir();
        ASSERT_EQ(sqlite3_exec(base.nativa(),
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) "
                               "INSERT INTO dictados (texto, palabras, cuando) SELECT 'x', 1, i FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    auto r = historial_buscar("", 5000);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 2000u);
}

TEST_F(Historial, ErroresConSusTextos) {
    // A folder in the file's place cannot be opened (a damaged file would be set aside instead).
    std::filesystem::create_directories(carpeta.archivo("historial.sqlite") / "dentro");
    auto roto = abrir_historial();
    ASSERT_FALSE(roto.ok());
    EXPECT_FALSE(roto.error().empty());
    auto busqueda = historial_buscar("", 10);
    ASSERT_FALSE(busqueda.ok());
    EXPECT_EQ(busqueda.error(), roto.error());

    sin_carpeta_usuario();
    for (auto r :
         {historial_buscar("x", 10), diccionario_listar(), diccionario_anadir("hola"), diccionario_borrar("hola")}) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "no se encontró la carpeta de configuración");
    }
}

TEST_F(Historial, VariasConexionesEscribenALaVez) {
    constexpr int HILOS = 4, FILAS = 40;
    std::atomic<int> fallos{0};
    std::vector<std::thread> hilos;
    for (int h = 0; h < HILOS; ++h)
        hilos.emplace_back([&, h] {
            auto base = abrir_historial();
            if (!base) {
                ++fallos;
                return;
            }
            for (int i = 0; i < FILAS; ++i) {
                if (!guardar_dictado(*base, "hilo " + std::to_string(h), 2, "", "", "")) ++fallos;
                if (!anadir_palabra(*base, "Compartida " + std::to_string(i)).ok()) ++fallos;
            }
        });
    for (auto& hilo : hilos) hilo.join();
    EXPECT_EQ(fallos.load(), 0) << "the busy time-out makes every writer wait its turn";
    Base base = abrir();
    EXPECT_EQ(*contar_dictados(base), HILOS * FILAS);
    EXPECT_EQ(listar_palabras(base)->size(), static_cast<std::size_t>(FILAS)) << "each word is stored once";
}

namespace {

// The damaged databases set aside next to historial.sqlite, with the files SQLite keeps beside them.
std::vector<std::filesystem::path> apartadas(const std::filesystem::path& carpeta) {
    std::vector<std::filesystem::path> salida;
    for (const auto& e : std::filesystem::directory_iterator(carpeta)) {
        const std::u8string nombre = e.path().filename().u8string();
        if (nombre.rfind(u8"historial-dañado-", 0) == 0) salida.push_back(e.path());
    }
    std::sort(salida.begin(), salida.end());
    return salida;
}

// A real database with one row whose first page (the schema's b-tree) is broken: SQLite reads it as
// corrupt rather than as not a database.
std::string base_con_esquema_roto(const std::filesystem::path& ruta) {
    {
        auto base = abrir_base(ruta);
        EXPECT_TRUE(base.ok());
        EXPECT_TRUE(guardar_dictado(*base, "antes del daño", 3, "", "", "").ok());
    }
    std::string bytes = leer_todo(ruta);
    EXPECT_GT(bytes.size(), 200u);
    for (std::size_t i = 100; i < 112; ++i) bytes[i] = '\xFF';
    std::filesystem::remove(ruta);
    escribir_todo(ruta, bytes);
    return bytes;
}

}  // namespace

TEST_F(Historial, UnaBaseDanadaSeApartaYSeEmpiezaOtra) {
    const auto ruta = carpeta.archivo("historial.sqlite");
    struct Caso {
        const char* nombre;
        std::function<std::string()> preparar;  // the damaged file's bytes
    };
    const std::vector<Caso> casos = {
        {"no es una base",
         [&] {
             escribir_todo(ruta, std::string(4096, 'z'));
             return std::string(4096, 'z');
         }},
        {"esquema roto", [&] { return base_con_esquema_roto(ruta); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        std::filesystem::remove_all(carpeta.carpeta());
        const std::string danada = caso.preparar();

        Base base = abrir();
        ASSERT_TRUE(base.nativa());
        EXPECT_EQ(*contar_dictados(base), 0) << "una base nueva";
        EXPECT_TRUE(guardar_dictado(base, "en la nueva", 3, "", "", "").ok());

        const auto aparte = apartadas(carpeta.carpeta());
        ASSERT_EQ(aparte.size(), 1u);
        EXPECT_EQ(aparte[0].extension(), ".sqlite");
        EXPECT_TRUE(leer_todo(aparte[0]) == danada) << "se guarda tal cual";
        // Reopening finds the new database: nothing more is set aside.
        Base otra = abrir();
        EXPECT_EQ(*contar_dictados(otra), 1);
        EXPECT_EQ(apartadas(carpeta.carpeta()).size(), 1u);
    }
}

TEST_F(Historial, VariosQueAbrenALaVezUnaBaseDanadaAcabanEnLaMismaNueva) {
    escribir_todo(carpeta.archivo("historial.sqlite"), std::string(8192, 'q'));
    constexpr int HILOS = 4;
    std::atomic<int> listos{0}, fallos{0};
    std::vector<std::thread> hilos;
    for (int h = 0; h < HILOS; ++h)
        hilos.emplace_back([&, h] {
            ++listos;
            while (listos < HILOS) std::this_thread::yield();
            auto base = abrir_historial();
            if (!base || !guardar_dictado(*base, "hilo " + std::to_string(h), 2, "", "", "")) ++fallos;
        });
    for (auto& hilo : hilos) hilo.join();
    EXPECT_EQ(fallos.load(), 0);
    EXPECT_EQ(apartadas(carpeta.carpeta()).size(), 1u) << "uno la aparta, los demás abren la nueva";
    Base base = abrir();
    EXPECT_EQ(*contar_dictados(base), HILOS);
}

TEST_F(Historial, UnaBaseBloqueadaNoSeAparta) {
    Base primera = abrir();
    ASSERT_TRUE(guardar_dictado(primera, "mío", 1, "", "", "").ok());
    ASSERT_EQ(sqlite3_exec(primera.nativa(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Waits out the busy time-out, then fails.
    auto bloqueada = abrir_historial();
    ASSERT_FALSE(bloqueada.ok());
    EXPECT_TRUE(apartadas(carpeta.carpeta()).empty());
    ASSERT_EQ(sqlite3_exec(primera.nativa(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    Base otra = abrir();
    EXPECT_EQ(*contar_dictados(otra), 1);
}

TEST(DiaAnterior, Calendario) {
    const std::pair<const char*, const char*> casos[] = {
        {"2024-03-01", "2024-02-29"}, {"2023-03-01", "2023-02-28"}, {"1900-03-01", "1900-02-28"},
        {"2000-03-01", "2000-02-29"}, {"2025-01-01", "2024-12-31"}, {"2025-05-01", "2025-04-30"},
        {"2025-05-17", "2025-05-16"}, {"2025-08-01", "2025-07-31"}, {"0001-01-01", "0000-12-31"},
        {"2025-05-00", "2025-04-30"}, {"xxxx-03-01", "0000-02-29"}, {"2025-xx-01", "2024-12-31"},
    };
    for (const auto& [fecha, anterior] : casos) EXPECT_EQ(dia_anterior(fecha), anterior) << fecha;
}
