// The single instance across real processes: a second launch's request reaches the first, and a restart
// leaves the instance free for the new run.
#include "apoyo_windows.hpp"

#include "plataforma/inspeccion.hpp"
#include "plataforma/instancia.hpp"

#include <gtest/gtest.h>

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

TEST(InstanciaUnica, UnReinicioDejaLibreLaInstanciaParaLaNuevaCopia) {
    CarpetaJose carpeta;
    Hijo hijo(SIBRA_AYUDANTE, entre_comillas(SIBRA_AYUDANTE) + L" reiniciar " + entre_comillas(carpeta.raiz()));
    ASSERT_TRUE(hijo.empezado());
    EXPECT_EQ(hijo.esperar(20000), 0u);
    ASSERT_TRUE(esperar_hasta([&] { return !leer_todo(carpeta.raiz() / "segunda").empty(); }, 20000));
    EXPECT_EQ(leer_todo(carpeta.raiz() / "segunda"), "primaria");
}

}  // namespace
