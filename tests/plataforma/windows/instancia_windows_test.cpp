// The single instance across real processes: a second launch's request reaches the first, the answer is
// believed only from a pipe server of the same user, and a restart leaves the instance free for the new
// run, or kept by the old one when the new run cannot be started.
#include "plataforma/instancia.hpp"

#include "apoyo_windows.hpp"
#include "plataforma/inspeccion.hpp"
#include "plataforma/windows/detalle/instancia_interna.hpp"

#include <gtest/gtest.h>
#include <sddl.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

TEST(InstanciaUnica, LaSegundaLlamadaPasaSuPedidoALaPrimera) {
    auto primera = reclamar_instancia("mostrar");
    ASSERT_TRUE(primera.ok()) << primera.error();
    ASSERT_TRUE(primera->primaria);
    std::mutex candado;
    std::vector<std::string> pedidos;
    primera->primaria->atender([&](const std::string& pedido) {
        std::lock_guard l(candado);
        pedidos.push_back(pedido);
        return "visto " + pedido;
    });

    // Another process: the program under test starts a copy of itself in the same session.
    auto segunda = reclamar_instancia("mostrar ✓");
    ASSERT_TRUE(segunda.ok()) << segunda.error();
    EXPECT_FALSE(segunda->primaria);
    EXPECT_EQ(segunda->respuesta, "visto mostrar ✓");
    auto otra = pedir_a_instancia("otra cosa");
    ASSERT_TRUE(otra.ok()) << otra.error();
    EXPECT_EQ(*otra, "visto otra cosa");

    // sibra.exe itself, started a second time, hands its request over and ends with 0.
    Hijo sibra(SIBRA_EJECUTABLE, entre_comillas(SIBRA_EJECUTABLE));
    ASSERT_TRUE(sibra.empezado());
    EXPECT_EQ(sibra.esperar(30000), 0u);
    std::lock_guard l(candado);
    EXPECT_EQ(pedidos, (std::vector<std::string>{"mostrar ✓", "otra cosa", "mostrar"}));
}

std::wstring sid_propio() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    std::string bufer(512, '\0');
    DWORD largo = 0;
    std::wstring texto;
    wchar_t* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, bufer.data(), static_cast<DWORD>(bufer.size()), &largo) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(bufer.data())->User.Sid, &sid)) {
        texto = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return texto;
}

// Wine runs every process as one user, so the other user is the comparison's: the same pipe, whose
// server is this process, is believed for this user's SID and refused for the system account's.
TEST(InstanciaUnica, SoloSeCreeAlServidorDelTuboQueEsDelMismoUsuario) {
    auto primera = reclamar_instancia("mostrar");
    ASSERT_TRUE(primera.ok()) << primera.error();
    ASSERT_TRUE(primera->primaria);
    primera->primaria->atender([](const std::string&) { return std::string("ok"); });
    const std::wstring sid = sid_propio();
    ASSERT_FALSE(sid.empty());
    DWORD sesion = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sesion);
    const std::wstring nombre = L"\\\\.\\pipe\\sibra-instancia-" + sid + L"-" + std::to_wstring(sesion);
    HANDLE tubo = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(esperar_hasta(
        [&] {
            tubo = CreateFileW(nombre.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            return tubo != INVALID_HANDLE_VALUE;
        },
        5000))
        << "el tubo de la instancia no se abrió";
    auto mismo = comprobar_servidor_instancia(tubo, sid);
    EXPECT_TRUE(mismo.ok()) << mismo.error();
    auto otro = comprobar_servidor_instancia(tubo, L"S-1-5-18");
    ASSERT_FALSE(otro.ok());
    EXPECT_EQ(otro.error(), "la instancia en marcha es de otro usuario");
    CloseHandle(tubo);
}

TEST(InstanciaUnica, UnReinicioDejaLibreLaInstanciaParaLaNuevaCopia) {
    CarpetaJose carpeta;
    Hijo hijo(SIBRA_AYUDANTE, entre_comillas(SIBRA_AYUDANTE) + L" reiniciar " + entre_comillas(carpeta.raiz()));
    ASSERT_TRUE(hijo.empezado());
    EXPECT_EQ(hijo.esperar(20000), 0u);
    ASSERT_TRUE(esperar_hasta([&] { return !leer_todo(carpeta.raiz() / "segunda").empty(); }, 20000));
    EXPECT_EQ(leer_todo(carpeta.raiz() / "segunda"), "primaria");
}

// The new copy cannot be started (its file is gone): the running copy still holds the single instance, so
// a later launch hands its request over instead of starting a second program.
TEST(InstanciaUnica, UnReinicioQueNoArrancaLaCopiaNuevaConservaLaInstancia) {
    CarpetaJose carpeta;
    const fs::path copia = carpeta.raiz() / L"sibra ✓.exe";
    fs::copy_file(SIBRA_AYUDANTE, copia);
    Hijo hijo(copia, entre_comillas(copia) + L" reinicio_fallido " + entre_comillas(carpeta.raiz()));
    ASSERT_TRUE(hijo.empezado());
    ASSERT_TRUE(esperar_hasta([&] { return !leer_todo(carpeta.raiz() / "fallo").empty(); }, 20000))
        << "el reinicio no falló";
    EXPECT_EQ(leer_todo(carpeta.raiz() / "fallo").rfind("no se pudo reiniciar: ", 0), 0u)
        << leer_todo(carpeta.raiz() / "fallo");

    auto segunda = reclamar_instancia("mostrar");
    ASSERT_TRUE(segunda.ok()) << segunda.error();
    EXPECT_FALSE(segunda->primaria) << "tras el reinicio fallido otra llamada arranca un segundo programa";
    EXPECT_EQ(segunda->respuesta, "ok");
    std::ofstream(carpeta.raiz() / "fin") << "1";
    EXPECT_EQ(hijo.esperar(20000), 0u);
}

}  // namespace
