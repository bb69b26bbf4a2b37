#include "datos/ajustes.hpp"

#include "comun/unicode.hpp"
#include "datos/carpeta.hpp"
#include "datos/carpeta_prueba.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace {

const std::string DEFECTOS =
    R"({"arranque":false,"barra_tareas":false,"emojis":"SUTIL","idioma":"auto","opacidad_isla":100,)"
    R"("proponer_palabras":false,"sonidos":true,"tamano_isla":"mediano","tema":"auto"})";

class Ajustes : public ::testing::Test {
protected:
    CarpetaPrueba carpeta;
    std::filesystem::path archivo() const { return carpeta.archivo("preferencias.json"); }
};

}  // namespace

TEST_F(Ajustes, CarpetaYRutasSalenDeAppdata) {
    EXPECT_EQ(ruta_preferencias(), archivo());
    EXPECT_EQ(ruta_historial(), carpeta.archivo("historial.sqlite"));
    EXPECT_EQ(ruta_en_carpeta("acceso.json"), carpeta.archivo("acceso.json"));
    EXPECT_FALSE(std::filesystem::exists(carpeta.carpeta())) << "la carpeta no se crea por adelantado";

    quitar_variable("APPDATA");
#ifndef _WIN32
    // Without APPDATA, the XDG data folder; Windows has no such fallback.
    fijar_variable("XDG_DATA_HOME", (carpeta.raiz() / "xdg").string());
    EXPECT_EQ(carpeta_usuario(), carpeta.raiz() / "xdg" / "app.telmora.escritorio");
    quitar_variable("XDG_DATA_HOME");
    fijar_variable("HOME", (carpeta.raiz() / "casa").string());
    EXPECT_EQ(carpeta_usuario(), carpeta.raiz() / "casa" / ".local" / "share" / "app.telmora.escritorio");
#endif
    sin_carpeta_usuario();
    EXPECT_FALSE(carpeta_usuario().has_value());
    EXPECT_FALSE(ruta_preferencias().has_value());
}

TEST_F(Ajustes, LosDefectosSeEscribenCompactosYOrdenados) {
    EXPECT_EQ(volcar_json(leer_ajustes()), DEFECTOS);
    ASSERT_TRUE(guardar_ajustes(json::array()).ok());
    EXPECT_EQ(leer_todo(archivo()), DEFECTOS);
#ifndef _WIN32
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(archivo()).permissions() & perms::all, perms::owner_read | perms::owner_write);
    EXPECT_EQ(std::filesystem::status(carpeta.carpeta()).permissions() & perms::all, perms::owner_all);
#endif
}

// The pages' tests answer `ajustes_leer` with a copy of the defaults: it must not drift from them.
TEST(AjustesPorDefecto, LosDelAnfitrionDePruebaDeLasPaginasSonLosMismos) {
    const char* fuentes = std::getenv("SIBRA_FUENTES");
    if (!fuentes || !*fuentes) GTEST_SKIP() << "sin SIBRA_FUENTES";
    std::ifstream archivo(std::filesystem::path(fuentes) / "paginas" / "pruebas" / "anfitrion.mjs");
    ASSERT_TRUE(archivo) << "no se pudo leer paginas/pruebas/anfitrion.mjs";
    const std::string texto((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
    const auto inicio = texto.find("ajustes_leer: () => ({");
    ASSERT_NE(inicio, std::string::npos);
    const auto fin = texto.find("})", inicio);
    ASSERT_NE(fin, std::string::npos);
    // One `clave: valor,` a line, strings in single quotes.
    std::istringstream lineas(texto.substr(inicio, fin - inicio));
    json pagina = json::object();
    for (std::string linea; std::getline(lineas, linea);) {
        const auto dos_puntos = linea.find(": ");
        if (dos_puntos == std::string::npos || linea.find("=>") != std::string::npos) continue;
        const std::string clave = std::string(recortar_espacios(linea.substr(0, dos_puntos)));
        std::string valor = std::string(recortar_espacios(linea.substr(dos_puntos + 2)));
        if (!valor.empty() && valor.back() == ',') valor.pop_back();
        if (valor.size() >= 2 && valor.front() == '\'' && valor.back() == '\'')
            valor = '"' + valor.substr(1, valor.size() - 2) + '"';
        auto leido = leer_json(valor);
        ASSERT_TRUE(leido.ok()) << linea;
        pagina[clave] = *leido;
    }
    EXPECT_EQ(pagina, ajustes_por_defecto());
}

TEST(AjustesPorDefecto, CadaAjusteSeLeeComoElProgramaLoUsa) {
    const json defectos = ajustes_por_defecto();
    EXPECT_FALSE(ajuste_arranque(defectos));
    EXPECT_TRUE(ajuste_sonidos(defectos));
    EXPECT_EQ(ajuste_emojis(defectos), "SUTIL");
    EXPECT_FALSE(ajuste_barra_tareas(defectos));
    EXPECT_FALSE(ajuste_proponer_palabras(defectos));
    // A value of another type: the switches that are on unless false stay on, the others off.
    const json raros = {
        {"arranque", "no"}, {"sonidos", 0}, {"emojis", "MUCHOS"}, {"barra_tareas", 1}, {"proponer_palabras", "true"}};
    EXPECT_TRUE(ajuste_arranque(raros));
    EXPECT_TRUE(ajuste_sonidos(raros));
    EXPECT_EQ(ajuste_emojis(raros), "SUTIL");
    EXPECT_FALSE(ajuste_barra_tareas(raros));
    EXPECT_FALSE(ajuste_proponer_palabras(raros));
}

TEST_F(Ajustes, FusionaClaveAClaveYConservaLasDesconocidas) {
    escribir_todo(archivo(), R"({"zeta":[1,2],"opacidad_isla":"70","tema":{"a":1,"b":2}})");
    EXPECT_EQ(leer_ajustes()["opacidad_isla"], "70") << "el tipo guardado no se compara con el del defecto";

    ASSERT_TRUE(guardar_ajustes(json{{"tema", {{"a", 5}}}, {"idioma", nullptr}, {"arranque", "si"}}).ok());
    EXPECT_EQ(leer_todo(archivo()),
              R"({"arranque":"si","barra_tareas":false,"emojis":"SUTIL","idioma":null,"opacidad_isla":"70",)"
              R"("proponer_palabras":false,"sonidos":true,"tamano_isla":"mediano","tema":{"a":5},"zeta":[1,2]})");
}

TEST_F(Ajustes, ClavesLegadasEnAmbosOrdenes) {
    struct Caso {
        std::string archivo;
        std::string tamano;
        json opacidad;
    };
    const std::vector<Caso> casos = {
        {R"({"tamano_tarmo":"grande"})", "grande", 100},
        {R"({"tamano_tarmo":"grande","tamano_isla":"chico"})", "chico", 100},
        {R"({"tamano_isla":"chico","tamano_tarmo":"grande"})", "chico", 100},
        {R"({"opacidad_tarmo":60})", "mediano", 60},
        {R"({"opacidad_isla":80,"opacidad_tarmo":60})", "mediano", 80},
        {R"({"opacidad_tarmo":60,"opacidad_isla":80})", "mediano", 80},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.archivo);
        escribir_todo(archivo(), caso.archivo);
        json leidos = leer_ajustes();
        EXPECT_EQ(leidos["tamano_isla"], caso.tamano);
        EXPECT_EQ(leidos["opacidad_isla"], caso.opacidad);
        EXPECT_FALSE(leidos.contains("tamano_tarmo"));
        EXPECT_FALSE(leidos.contains("opacidad_tarmo"));
        ASSERT_TRUE(guardar_ajustes(nullptr).ok());
        const std::string guardado = leer_todo(archivo());
        EXPECT_EQ(guardado.find("tarmo"), std::string::npos) << guardado;
    }
}

TEST_F(Ajustes, ArchivosIlegiblesDanDefectosYElGuardadoConservaLoDemas) {
    const std::vector<std::string> malos = {
        // clang-format off
        "[]", R"({"tema":"oscuro")", "{\"tema\":\"\xFF\"}", "\xEF\xBB\xBF\xC3(", "42", "", std::string(200, '[') + std::string(200, ']'),
        // A lone surrogate escape is valid JSON but not text.
        R"({"tema":"\ud800"})",
        // clang-format on
    };
    for (const auto& malo : malos) {
        SCOPED_TRACE(malo);
        escribir_todo(archivo(), malo);
        EXPECT_EQ(volcar_json(leer_ajustes()), DEFECTOS);
    }
    escribir_todo(archivo(), "\xEF\xBB\xBF\xEF\xBB\xBF{\"tema\":\"oscuro\",\"otra\":1}");
    EXPECT_EQ(leer_ajustes()["tema"], "oscuro") << "dos marcas de orden delante se saltan";
    ASSERT_TRUE(guardar_ajustes(json{{"idioma", "es"}}).ok());
    const json guardado = json::parse(leer_todo(archivo()));
    EXPECT_EQ(guardado["tema"], "oscuro");
    EXPECT_EQ(guardado["otra"], 1);
    EXPECT_EQ(guardado["idioma"], "es");
    EXPECT_EQ(leer_todo(archivo()).substr(0, 1), "{") << "se escribe sin marca de orden";
}

TEST_F(Ajustes, UnaCarpetaOUnArchivoPorEncimaDelLimiteCuentanComoMalformados) {
    namespace fs = std::filesystem;
    std::string justo = R"({"tema":"oscuro","r":")";
    justo += std::string(LIMITE_AJUSTES - justo.size() - 2, 'a') + "\"}";
    ASSERT_EQ(justo.size(), LIMITE_AJUSTES);
    escribir_todo(archivo(), justo);
    EXPECT_EQ(leer_ajustes()["tema"], "oscuro");
    escribir_todo(archivo(), justo + " ");
    EXPECT_EQ(volcar_json(leer_ajustes()), DEFECTOS);

    // A save that would pass the limit is refused: the file would read back as the defaults.
    escribir_todo(archivo(), R"({"tema":"oscuro"})");
    EXPECT_EQ(guardar_ajustes(json{{"r", std::string(LIMITE_AJUSTES, 'a')}}).error(), "los ajustes pasan de 1 MiB");
    EXPECT_EQ(leer_todo(archivo()), R"({"tema":"oscuro"})");

    // A folder in the file's place reads as the defaults; a save fails with the system's text.
    fs::remove(archivo());
    fs::create_directories(archivo() / "dentro");
    EXPECT_EQ(volcar_json(leer_ajustes()), DEFECTOS);
    auto leido = ajustes_leer();
    ASSERT_TRUE(leido.ok());
    EXPECT_EQ(volcar_json(json(*leido)), DEFECTOS);
    auto guardado = guardar_ajustes(json{{"tema", "claro"}});
    EXPECT_FALSE(guardado.ok());
    EXPECT_FALSE(guardado.error().empty());
    EXPECT_TRUE(fs::is_directory(archivo()));
}

TEST_F(Ajustes, UnGuardadoQueNoLlegaAlFinalDejaElArchivoAnterior) {
    escribir_todo(archivo(), R"({"tema":"oscuro"})");
    // The temporary file cannot be created: a folder stands in its place.
    std::filesystem::create_directories(carpeta.archivo("preferencias.json.tmp") / "ocupado");
    auto r = guardar_ajustes(json{{"tema", "claro"}});
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(leer_todo(archivo()), R"({"tema":"oscuro"})");
}

TEST_F(Ajustes, SinCarpetaLeeDefectosYGuardarFalla) {
    sin_carpeta_usuario();
    EXPECT_EQ(volcar_json(leer_ajustes()), DEFECTOS);
    auto r = guardar_ajustes(json{{"tema", "claro"}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "sin carpeta de configuración");
}

TEST_F(Ajustes, ComandosLeerYGuardar) {
    std::vector<bool> cambios;
    auto cambiar = [&](bool b) { cambios.push_back(b); };

    auto r = ajustes_guardar(json{{"arranque", true}, {"tema", "claro"}}, cambiar);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->is_null());
    ASSERT_TRUE(ajustes_guardar(json{{"arranque", "true"}}, cambiar).ok());
    ASSERT_TRUE(ajustes_guardar(json::array({1}), cambiar).ok());
    EXPECT_EQ(cambios, std::vector<bool>{true}) << "solo un booleano cambia el arranque";

    auto leidos = ajustes_leer();
    ASSERT_TRUE(leidos.ok());
    EXPECT_EQ(volcar_json(*leidos),
              R"({"arranque":"true","barra_tareas":false,"emojis":"SUTIL","idioma":"auto","opacidad_isla":100,)"
              R"("proponer_palabras":false,"sonidos":true,"tamano_isla":"mediano","tema":"claro"})");

    sin_carpeta_usuario();
    cambios.clear();
    auto sin = ajustes_guardar(json{{"arranque", false}}, cambiar);
    ASSERT_FALSE(sin.ok());
    EXPECT_EQ(sin.error(), "sin carpeta de configuración");
    EXPECT_EQ(cambios, std::vector<bool>{false}) << "el cambio de arranque vale aunque falle el guardado";
}

namespace {

// The settings files set aside next to preferencias.json, by name.
std::vector<std::filesystem::path> apartados(const std::filesystem::path& carpeta) {
    std::vector<std::filesystem::path> salida;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(carpeta, ec)) {
        const std::u8string nombre = e.path().filename().u8string();
        if (nombre.rfind(u8"preferencias-dañado-", 0) == 0) salida.push_back(e.path());
    }
    return salida;
}

}  // namespace

TEST_F(Ajustes, UnArchivoIlegibleQuedaApartadoAntesDelPrimerGuardado) {
    struct Caso {
        const char* nombre;
        std::string bytes;
    };
    const std::vector<Caso> casos = {
        {"cortado", R"({"tema":"oscuro","idioma":"es","tamano_isla":"gra)"},
        {"no UTF-8", "{\"tema\":\"\xFF\xFE\"}"},
        {"no es un objeto", R"(["tema","oscuro"])"},
        {"vacío", ""},
        {"por encima del límite", R"({"tema":")" + std::string(LIMITE_AJUSTES, 'a') + "\"}"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        for (const auto& viejo : apartados(carpeta.carpeta())) std::filesystem::remove(viejo);
        escribir_todo(archivo(), caso.bytes);
        EXPECT_EQ(volcar_json(leer_ajustes()), DEFECTOS);
        EXPECT_TRUE(apartados(carpeta.carpeta()).empty()) << "leer no aparta nada";

        ASSERT_TRUE(guardar_ajustes(json{{"idioma", "es"}}).ok());
        const auto aparte = apartados(carpeta.carpeta());
        ASSERT_EQ(aparte.size(), 1u);
        const std::u8string nombre = aparte[0].filename().u8string();
        EXPECT_EQ(nombre.size(), std::u8string(u8"preferencias-dañado-AAAAMMDD-HHMMSS.json").size())
            << std::string(nombre.begin(), nombre.end());
        EXPECT_EQ(aparte[0].extension(), ".json");
        EXPECT_TRUE(leer_todo(aparte[0]) == caso.bytes) << "la copia guarda los bytes originales";
        EXPECT_EQ(json::parse(leer_todo(archivo()))["idioma"], "es");

        // The file is readable again: the next save sets nothing more aside.
        ASSERT_TRUE(guardar_ajustes(json{{"tema", "claro"}}).ok());
        EXPECT_EQ(apartados(carpeta.carpeta()).size(), 1u);
    }
    // Two damaged files within one second keep both.
    escribir_todo(archivo(), "{");
    ASSERT_TRUE(guardar_ajustes(json::object()).ok());
    escribir_todo(archivo(), "[");
    ASSERT_TRUE(guardar_ajustes(json::object()).ok());
    EXPECT_GE(apartados(carpeta.carpeta()).size(), 3u);
}

TEST_F(Ajustes, UnArchivoLegibleOAusenteNoSeAparta) {
    ASSERT_TRUE(guardar_ajustes(json{{"tema", "claro"}}).ok());
    ASSERT_TRUE(guardar_ajustes(json{{"tema", "oscuro"}}).ok());
    EXPECT_TRUE(apartados(carpeta.carpeta()).empty());
}

// Windows refuses to rename over a file that a reader holds open without FILE_SHARE_DELETE; our reader
// shares it, and a reader never sees half a file.
TEST_F(Ajustes, GuardarMientrasOtroHiloLeeNoFallaNuncaNiSeLeeAMedias) {
    ASSERT_TRUE(guardar_ajustes(json{{"n", 0}}).ok());
    std::atomic<bool> fin{false};
    std::atomic<int> lecturas{0}, rotas{0};
    std::thread lector([&] {
        while (!fin) {
            auto texto = leer_archivo_acotado(archivo(), LIMITE_AJUSTES);
            if (!texto || !leer_json(*texto).ok()) ++rotas;
            ++lecturas;
        }
    });
    while (lecturas == 0) std::this_thread::yield();
    int fallos = 0;
    std::string ultimo_error;
    for (int i = 1; i <= 200; ++i) {
        auto r = guardar_ajustes(json{{"n", i}, {"relleno", std::string(std::size_t(i) * 50, 'x')}});
        if (!r) ++fallos, ultimo_error = r.error();
    }
    fin = true;
    lector.join();
    EXPECT_EQ(fallos, 0) << ultimo_error;
    EXPECT_EQ(rotas.load(), 0) << "de " << lecturas.load() << " lecturas";
    EXPECT_EQ(leer_ajustes()["n"], 200);
}
