#include "plataforma/linux/version_webkit.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class VersionWebkit_ : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("sibra-webkit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void escribir(const fs::path& p, const std::string& s) { std::ofstream(p) << s; }
    fs::path dir;
};

TEST_F(VersionWebkit_, LeeLaVersionInstaladaYNotaElCambio) {
    const fs::path estado = dir / "status";
    escribir(estado,
             "Package: libwebkit2gtk-4.1-0\nStatus: deinstall ok config-files\nVersion: 2.40.0-1\n\n"
             "Package: otra\nStatus: install ok installed\nVersion: 9\n\n"
             "Package: libwebkit2gtk-4.1-0\nArchitecture: amd64\nStatus: install ok installed\nVersion: 2.48.3-1\n");
    auto v = crear_version_webkit(estado, dir / "no-hay");
    EXPECT_EQ(v->version_webview(), "2.48.3-1");
    // An upgrade while the program runs is seen at the next reading.
    escribir(estado, "Package: libwebkit2gtk-4.1-0\nStatus: install ok installed\nVersion: 2.50.6-1\n\n");
    EXPECT_EQ(v->version_webview(), "2.50.6-1");
}

TEST_F(VersionWebkit_, SinBaseDePaquetesUsaElArchivoDeLaBiblioteca) {
    escribir(dir / "libwebkit2gtk-4.1.so.0.19.9", "");
    fs::create_symlink("libwebkit2gtk-4.1.so.0.19.9", dir / "libwebkit2gtk-4.1.so.0");
    EXPECT_EQ(crear_version_webkit(dir / "no-hay", dir / "libwebkit2gtk-4.1.so.0")->version_webview(), "0.19.9");
    EXPECT_EQ(crear_version_webkit(dir / "no-hay", dir / "no-hay.so.0")->version_webview(), std::nullopt);
    // The real one, as this machine has it.
    EXPECT_TRUE(crear_version_webkit()->version_webview().has_value());
}

}  // namespace
