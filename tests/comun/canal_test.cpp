#include "comun/canal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace std::chrono_literals;

TEST(Canal, EntregaEnOrdenYSabeCuandoNoQuedanEmisores) {
    auto canal = crear_canal<int>();
    Emisor<int> copia = canal.emisor;
    EXPECT_TRUE(canal.emisor.enviar(1));
    EXPECT_TRUE(copia.enviar(2));
    EXPECT_EQ(canal.receptor.probar(), 1);
    EXPECT_EQ(canal.receptor.esperar(0ms).mensaje, 2);
    auto vacio = canal.receptor.esperar(1ms);
    EXPECT_FALSE(vacio.mensaje);
    EXPECT_FALSE(vacio.desconectado);

    copia.enviar(3);
    canal.emisor = Emisor<int>();
    {
        Emisor<int> morira = std::move(copia);
    }
    // What was sent before the last sender went is still delivered, then the end is reported.
    EXPECT_EQ(canal.receptor.esperar(0ms).mensaje, 3);
    EXPECT_TRUE(canal.receptor.esperar(10s).desconectado);
}

TEST(Canal, EnviarSinReceptorFallaSinMas) {
    Emisor<std::string> emisor;
    {
        auto canal = crear_canal<std::string>();
        emisor = canal.emisor;
    }
    EXPECT_FALSE(emisor.enviar("tarde"));
    EXPECT_FALSE(Emisor<int>().enviar(1));
}

TEST(Canal, EsperaDespiertaConUnEnvioDeOtroHilo) {
    auto canal = crear_canal<int>();
    std::thread hilo([e = canal.emisor] { e.enviar(7); });
    EXPECT_EQ(canal.receptor.esperar(10s).mensaje, 7);
    hilo.join();
}

TEST(Canal, EmisorConvertidoCuentaComoEmisor) {
    auto canal = crear_canal<std::string>();
    Emisor<int> numeros = canal.emisor.convertido<int>([](int&& n) { return std::to_string(n) + "!"; });
    canal.emisor = Emisor<std::string>();
    EXPECT_FALSE(canal.receptor.sin_emisores());
    EXPECT_TRUE(Emisor<int>(numeros).enviar(5));
    EXPECT_EQ(canal.receptor.probar(), "5!");
    numeros = Emisor<int>();
    EXPECT_TRUE(canal.receptor.sin_emisores());
}

TEST(Canal, UnEnvioAOtroCanalTerminaLaEsperaSinMensaje) {
    auto teclas = crear_canal<int>();
    auto resultados = crear_canal<std::string>();
    resultados.receptor.al_recibir(teclas.receptor.despertador());
    Emisor<int> convertido = resultados.emisor.convertido<int>([](int&& n) { return std::to_string(n); });
    for (bool antes_de_esperar : {false, true}) {
        std::thread hilo([&] { convertido.enviar(antes_de_esperar ? 1 : 2); });
        if (antes_de_esperar) hilo.join();  // a wake that came first ends the next wait at once
        auto r = teclas.receptor.esperar(std::chrono::hours(1));
        EXPECT_FALSE(r.mensaje);
        EXPECT_FALSE(r.desconectado);
        if (!antes_de_esperar) hilo.join();
        EXPECT_EQ(resultados.receptor.probar(), antes_de_esperar ? "1" : "2");
    }
    // The waker keeps the channel neither open nor alive.
    auto despertar = teclas.receptor.despertador();
    teclas.emisor = Emisor<int>();
    EXPECT_TRUE(teclas.receptor.esperar(10s).desconectado);
    teclas.receptor = Receptor<int>();
    despertar();
}
