#include "aplicacion/arranque.hpp"

#include "plataforma/autoarranque.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// Records what start-up asked of the start-with-system facility.
class AutoarranqueGrabado final : public Autoarranque {
public:
    std::optional<bool> estado;  // nothing: the query fails
    std::vector<std::string> llamadas;
    Resultado<bool> activo() override {
        llamadas.push_back("activo");
        if (!estado) return fallo("no se pudo consultar");
        return *estado;
    }
    Hecho activar() override {
        llamadas.push_back("activar");
        estado = true;
        return {};
    }
    Hecho desactivar() override {
        llamadas.push_back("desactivar");
        estado = false;
        return {};
    }
};

TEST(AplicarArranque, ElAjusteManda) {
    using L = std::vector<std::string>;
    struct Caso {
        const char* ajustes;
        std::optional<bool> antes;
        L llamadas;
    } casos[] = {
        {R"({"arranque":true})", false, {"activar"}},
        {R"({"arranque":true})", true, {"activar"}},
        {R"({"arranque":false})", true, {"activo", "desactivar"}},
        {R"({"arranque":false})", false, {"activo"}},
        {R"({"arranque":false})", std::nullopt, {"activo"}},
        {R"({"arranque":"false"})", false, {"activar"}},
        {R"({"arranque":null})", false, {"activar"}},
        {R"({"arranque":1})", false, {"activar"}},
        {R"({"arranque":[]})", false, {"activar"}},
        {R"({})", false, {"activar"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ajustes);
        AutoarranqueGrabado a;
        a.estado = c.antes;
        aplicar_arranque(json::parse(c.ajustes), a);
        EXPECT_EQ(a.llamadas, c.llamadas);
    }
}

TEST(PrimerArranque, LaMarcaSeCreaUnaVezYCualquierCosaConSuNombreCuenta) {
    std::random_device azar;
    auto raiz = fs::temp_directory_path() / ("sibra-marca-" + std::to_string(azar()) + std::to_string(azar()));
    auto carpeta = raiz / "app.telmora.escritorio";

    EXPECT_TRUE(primer_arranque(carpeta));
    EXPECT_TRUE(fs::is_regular_file(carpeta / "saludado"));
    EXPECT_EQ(fs::file_size(carpeta / "saludado"), 0u);
    EXPECT_FALSE(primer_arranque(carpeta));

    fs::remove(carpeta / "saludado");
    fs::create_directory(carpeta / "saludado");
    EXPECT_FALSE(primer_arranque(carpeta)) << "una carpeta con el nombre también cuenta";

    EXPECT_TRUE(primer_arranque(std::nullopt)) << "sin carpeta se saluda";

    // A folder that cannot be made (its parent is a file): the greeting comes every time, without an error.
    {
        std::ofstream(raiz / "archivo") << "x";
    }
    EXPECT_TRUE(primer_arranque(raiz / "archivo" / "carpeta"));
    EXPECT_TRUE(primer_arranque(raiz / "archivo" / "carpeta"));
    fs::remove_all(raiz);
}

}  // namespace
