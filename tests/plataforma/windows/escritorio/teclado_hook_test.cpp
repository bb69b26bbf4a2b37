#include "plataforma/windows/teclado_hook.hpp"

#include "datos/bitacora.hpp"
#include "escritorio_prueba.hpp"
#include "motor/hook.hpp"
#include "plataforma/windows/entrada_sendinput.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds D back while both keys are down, as the key procedure above the seam does.
class OyentePrueba final : public OyenteTeclado {
public:
    explicit OyentePrueba(FuenteTeclado& f) : fuente_(f) {}
    void al_tecla(const TransicionTecla& t) override {
        if (t.tecla == Tecla::CtrlIzquierdo) ctrl_ = t.abajo;
        if (t.tecla == Tecla::AltIzquierdo) alt_ = t.abajo;
        fuente_.retener_d(ctrl_ && alt_);
        std::lock_guard l(m_);
        if (t.tecla != Tecla::Otra) vistas_.push_back(t);
    }
    void al_revisar() override { ++revisiones_; }
    bool quiere_revision() override { return ctrl_ && alt_; }
    std::vector<TransicionTecla> vistas() {
        std::lock_guard l(m_);
        return vistas_;
    }
    std::atomic<int> revisiones_{0};

private:
    FuenteTeclado& fuente_;
    std::mutex m_;
    std::vector<TransicionTecla> vistas_;
    bool ctrl_ = false, alt_ = false;
};

INPUT tecla(WORD vk, bool soltar) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = soltar ? KEYEVENTF_KEYUP : 0;
    return i;
}

// The hook is installed once an Esc sent through SendInput reaches it.
bool hook_en_marcha(OyentePrueba& oyente) {
    return esperar_hasta([&] {
        INPUT e[] = {tecla(VK_ESCAPE, false), tecla(VK_ESCAPE, true)};
        SendInput(2, e, sizeof(INPUT));
        return !oyente.vistas().empty();
    });
}

TEST(TecladoHook, LaCombinacionLlegaEnOrdenYLaDNoAlcanzaAlPrograma) {
    SALTAR_SIN_ESCRITORIO();
    VentanaPrueba ventana;
    auto fuente = crear_fuente_teclado_hook();
    OyentePrueba oyente(*fuente);
    Hecho resultado;
    std::thread hilo([&] { resultado = fuente->ejecutar(oyente); });

    // The hook is in once a plain key comes through it.
    ASSERT_TRUE(hook_en_marcha(oyente));
    const std::size_t antes = oyente.vistas().size();

    INPUT combinacion[] = {tecla(VK_LCONTROL, false), tecla(VK_LMENU, false), tecla('D', false),
                           tecla('D', true),          tecla(VK_LMENU, true),  tecla(VK_LCONTROL, true)};
    ASSERT_EQ(SendInput(6, combinacion, sizeof(INPUT)), 6u);
    ASSERT_TRUE(esperar_hasta([&] { return oyente.vistas().size() >= antes + 6; }));
    const auto vistas = oyente.vistas();
    const Tecla esperadas[] = {Tecla::CtrlIzquierdo, Tecla::AltIzquierdo, Tecla::D, Tecla::D,
                               Tecla::AltIzquierdo,  Tecla::CtrlIzquierdo};
    const bool abajo[] = {true, true, true, false, false, false};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(vistas[antes + i].tecla, esperadas[i]) << i;
        EXPECT_EQ(vistas[antes + i].abajo, abajo[i]) << i;
        EXPECT_TRUE(vistas[antes + i].inyectada) << i;
    }
    // A D on its own reaches the window; the one inside the combination never did.
    INPUT sola[] = {tecla('D', false), tecla('D', true)};
    SendInput(2, sola, sizeof(INPUT));
    EXPECT_TRUE(esperar_hasta([&] { return ventana.teclas_d() >= 1; }));
    EXPECT_EQ(ventana.teclas_d(), 1);

    fuente->detener();
    hilo.join();
    EXPECT_TRUE(resultado) << resultado.error();
}

TEST(TecladoHook, LasTeclasDeLaPantallaXLleganAlHookComoTecleadas) {
    SALTAR_SIN_ESCRITORIO();
    VentanaPrueba ventana;
    auto fuente = crear_fuente_teclado_hook();
    OyentePrueba oyente(*fuente);
    std::thread hilo([&] { (void)fuente->ejecutar(oyente); });
    ASSERT_TRUE(hook_en_marcha(oyente));
    const std::size_t antes = oyente.vistas().size();
    // Typed keys go to the X window with the focus, which the window manager may not have given ours.
    ASSERT_TRUE(
        correr_en_linux("timeout 5 xdotool search --name '^Destino de prueba' windowactivate --sync; "
                        "xdotool keydown Control_L keydown Alt_L key d keyup Alt_L keyup Control_L key d"));
    EXPECT_TRUE(esperar_hasta([&] { return oyente.vistas().size() >= antes + 8; }, 10000));
    const auto vistas = oyente.vistas();
    ASSERT_GE(vistas.size(), antes + 6);
    EXPECT_EQ(vistas[antes].tecla, Tecla::CtrlIzquierdo);
    EXPECT_FALSE(vistas[antes].inyectada);
    EXPECT_EQ(vistas[antes + 1].tecla, Tecla::AltIzquierdo);
    EXPECT_EQ(vistas[antes + 2].tecla, Tecla::D);
    EXPECT_TRUE(esperar_hasta([&] { return ventana.teclas_d() >= 1; }));
    EXPECT_EQ(ventana.teclas_d(), 1);
    fuente->detener();
    hilo.join();
}

TEST(TecladoHook, RevisaMientrasElOyenteLoPideYParaAlDetener) {
    SALTAR_SIN_ESCRITORIO();
    auto fuente = crear_fuente_teclado_hook();
    OyentePrueba oyente(*fuente);
    std::thread hilo([&] { (void)fuente->ejecutar(oyente); });
    ASSERT_TRUE(hook_en_marcha(oyente));
    EXPECT_EQ(oyente.revisiones_.load(), 0);
    INPUT abajo[] = {tecla(VK_LCONTROL, false), tecla(VK_LMENU, false)};
    SendInput(2, abajo, sizeof(INPUT));
    EXPECT_TRUE(esperar_hasta([&] { return oyente.revisiones_.load() >= 2; }));
    // The source's own reading of the key state, as the lost-release check uses it.
    EXPECT_TRUE(fuente->esta_abajo(Tecla::CtrlIzquierdo));
    INPUT arriba[] = {tecla(VK_LMENU, true), tecla(VK_LCONTROL, true)};
    SendInput(2, arriba, sizeof(INPUT));
    EXPECT_TRUE(esperar_hasta([&] { return !fuente->esta_abajo(Tecla::CtrlIzquierdo); }));
    fuente->detener();
    hilo.join();
}

// Windows refuses the hook (here: another source of this process holds it): the key thread ends at
// once with its line in the log, the engine's channel stays open, and the hook that runs goes on.
TEST(TecladoHook, RechazadoElHiloAcabaConSuLineaYElCanalSigueAbierto) {
    SALTAR_SIN_ESCRITORIO();
    wchar_t temporal[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temporal);
    const std::wstring carpeta = std::wstring(temporal) + L"sibra-hook-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(carpeta.c_str(), nullptr);
    const wchar_t* antes_appdata = _wgetenv(L"APPDATA");
    const std::wstring appdata = antes_appdata ? antes_appdata : L"";
    _wputenv_s(L"APPDATA", carpeta.c_str());

    auto primera = crear_fuente_teclado_hook();
    OyentePrueba oyente(*primera);
    std::thread hilo([&] { (void)primera->ejecutar(oyente); });
    ASSERT_TRUE(hook_en_marcha(oyente));

    auto segunda = crear_fuente_teclado_hook();
    Canal<EventoAtajo> canal = crear_canal<EventoAtajo>();
    hilo_teclado(*segunda, canal.emisor);  // returns at once
    EXPECT_FALSE(canal.receptor.sin_emisores());
    auto ruta = ruta_bitacora();
    ASSERT_TRUE(ruta);
    const std::string log = leer_archivo(ruta->wstring());
    const std::string linea = "[atajo] Windows no dejó instalar el hook de teclado: ya hay otro en marcha";
    EXPECT_NE(log.find(linea), std::string::npos) << log;
    // The reason is said once, after the program's own words.
    EXPECT_EQ(log.find("hook de teclado: Windows"), std::string::npos) << log;

    const std::size_t vistas = oyente.vistas().size();
    INPUT esc[] = {tecla(VK_ESCAPE, false), tecla(VK_ESCAPE, true)};
    SendInput(2, esc, sizeof(INPUT));
    EXPECT_TRUE(esperar_hasta([&] { return oyente.vistas().size() >= vistas + 2; }));
    primera->detener();
    hilo.join();

    _wputenv_s(L"APPDATA", appdata.c_str());
    DeleteFileW(ruta->wstring().c_str());
    RemoveDirectoryW(ruta->parent_path().wstring().c_str());
    RemoveDirectoryW(carpeta.c_str());
}

// The selection copy lets go of the keys the user still holds: its injected releases end the
// combination, and the user's own release afterwards adds nothing.
TEST(TecladoHook, LasSueltasInyectadasTerminanLaCombinacionYLaSueltaRealNoAnadeNada) {
    SALTAR_SIN_ESCRITORIO();
    VentanaPrueba ventana;
    auto fuente = crear_fuente_teclado_hook();
    auto entrada = crear_entrada_sendinput();
    ASSERT_TRUE(entrada);
    Canal<EventoAtajo> canal = crear_canal<EventoAtajo>();
    GanchoTeclado gancho(*fuente, canal.emisor);
    std::thread hilo([&] { (void)fuente->ejecutar(gancho); });
    std::vector<EventoAtajo::Tipo> eventos;
    auto recibir = [&] {
        while (auto e = canal.receptor.probar()) eventos.push_back(e->tipo);
    };
    auto hasta = [&](EventoAtajo::Tipo tipo, int ms) {
        return esperar_hasta(
            [&] {
                recibir();
                return !eventos.empty() && eventos.back() == tipo;
            },
            ms);
    };
    ASSERT_TRUE(esperar_hasta([&] {
        INPUT e[] = {tecla(VK_ESCAPE, false), tecla(VK_ESCAPE, true)};
        SendInput(2, e, sizeof(INPUT));
        return hasta(EventoAtajo::Escape, 50);
    }));
    ASSERT_TRUE(
        correr_en_linux("timeout 5 xdotool search --name '^Destino de prueba' windowactivate --sync; "
                        "xdotool keydown Control_L keydown Alt_L"));
    ASSERT_TRUE(hasta(EventoAtajo::ComboAbajo, 10000));
    eventos.clear();
    using T = TeclaSintetica;
    const PulsacionSintetica sueltas[] = {
        {T::Alt, true}, {T::Control, true}, {T::AltIzquierdo, true}, {T::ControlIzquierdo, true}};
    ASSERT_EQ((*entrada)->enviar(sueltas), 4);
    ASSERT_TRUE(hasta(EventoAtajo::ComboArriba, 5000));
    // The real release, then an Esc that marks its end: nothing comes between.
    ASSERT_TRUE(correr_en_linux("xdotool keyup Alt_L keyup Control_L key Escape"));
    ASSERT_TRUE(hasta(EventoAtajo::Escape, 10000));
    EXPECT_EQ(eventos, (std::vector<EventoAtajo::Tipo>{EventoAtajo::ComboArriba, EventoAtajo::Escape}));
    fuente->detener();
    hilo.join();
}

}  // namespace
