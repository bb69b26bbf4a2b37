// Start with Windows through the current user's Run key, as the setting `arranque` asks at start.
#include "plataforma/autoarranque.hpp"

#include "aplicacion/arranque.hpp"
#include "apoyo_windows.hpp"
#include "plataforma/fabrica.hpp"

#include <gtest/gtest.h>

namespace {

const wchar_t* const RUN = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const APROBADOS = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::optional<std::wstring> valor_run() {
    wchar_t valor[1024] = {};
    DWORD bytes = sizeof valor;
    if (RegGetValueW(HKEY_CURRENT_USER, RUN, L"Sibra", RRF_RT_REG_SZ, nullptr, valor, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(valor);
}

// The facility's answer; a failed query shows as a text the comparison names.
std::string activo(Autoarranque& a) {
    auto r = a.activo();
    return r ? (*r ? "true" : "false") : r.error();
}

TEST(Autoarranque, ElValorRunSigueAlAjuste) {
    const fs::path programa = fs::path(L"C:\\Program Files\\Jos\u00e9 \u2713\\sibra.exe");
    auto autoarranque = crear_autoarranque(programa);
    ASSERT_TRUE(autoarranque->desactivar().ok());
    EXPECT_EQ(activo(*autoarranque), "false");

    aplicar_arranque(json{{"arranque", true}}, *autoarranque);
    EXPECT_EQ(valor_run(), L"\"" + programa.wstring() + L"\"");
    EXPECT_EQ(activo(*autoarranque), "true");

    // Switched off by the user in the Task Manager: off, until the program switches it on again.
    const BYTE apagado[12] = {3};
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, APROBADOS, L"Sibra", REG_BINARY, apagado, sizeof apagado),
              ERROR_SUCCESS);
    EXPECT_EQ(activo(*autoarranque), "false");
    aplicar_arranque(json{{"arranque", "sí"}}, *autoarranque);  // any value but false switches it on
    EXPECT_EQ(activo(*autoarranque), "true");

    aplicar_arranque(json{{"arranque", false}}, *autoarranque);
    EXPECT_FALSE(valor_run().has_value());
    EXPECT_EQ(activo(*autoarranque), "false");
    EXPECT_TRUE(autoarranque->desactivar().ok()) << "quitar lo que no está no es un fallo";
}

}  // namespace
