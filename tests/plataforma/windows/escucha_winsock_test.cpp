#include "plataforma/escucha.hpp"

#include "plataforma/fabrica.hpp"
#include "sockets_prueba.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

const std::string PETICION =
    "GET /?code=abc%2B&state=x HTTP/1.1\r\nHost: 127.0.0.1:1421\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0)\r\n"
    "Accept: text/html,application/xhtml+xml\r\nAccept-Language: es-ES,es;q=0.9\r\nConnection: keep-alive\r\n\r\n";

std::unique_ptr<EscuchaLocal> escucha_en(std::uint16_t puerto = 0) {
    auto r = crear_red_local()->escuchar(puerto);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? std::move(r).valor() : nullptr;
}

TEST(EscuchaWinsock, TomaLaPeticionDeUnNavegadorYLaRespondeEntera) {
    UsoWinsockPrueba winsock;
    auto escucha = escucha_en();
    ASSERT_TRUE(escucha);
    ASSERT_NE(escucha->puerto(), 0);
    auto vacio = escucha->aceptar(0ms);
    ASSERT_TRUE(vacio);
    EXPECT_FALSE(*vacio);

    auto navegador = SocketPrueba::conectar(escucha->puerto());
    ASSERT_TRUE(navegador.enviar(PETICION));
    auto conexion = escucha->aceptar(5s);
    ASSERT_TRUE(conexion) << conexion.error();
    ASSERT_TRUE(*conexion);
    EXPECT_EQ((*conexion)->leer_linea(8192, 2s), "GET /?code=abc%2B&state=x HTTP/1.1\r\n");
    const std::string respuesta = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(300000, 'p');
    (*conexion)->responder(respuesta);
    conexion->reset();
    bool cerrada = false;
    EXPECT_EQ(navegador.leer_todo(5s, &cerrada), respuesta);
    EXPECT_TRUE(cerrada);
}

TEST(EscuchaWinsock, LasConexionesCalladasNoRetrasanLaDeVerdad) {
    UsoWinsockPrueba winsock;
    auto escucha = escucha_en();
    ASSERT_TRUE(escucha);
    std::vector<SocketPrueba> calladas;
    for (int i = 0; i < 5; ++i) calladas.push_back(SocketPrueba::conectar(escucha->puerto()));
    auto lenta = SocketPrueba::conectar(escucha->puerto());
    ASSERT_TRUE(lenta.enviar("GET /?code=a-medias"));
    auto buena = SocketPrueba::conectar(escucha->puerto());
    ASSERT_TRUE(buena.enviar(PETICION));

    const auto t0 = Reloj::now();
    auto conexion = escucha->aceptar(5s);
    ASSERT_TRUE(conexion) << conexion.error();
    ASSERT_TRUE(*conexion);
    EXPECT_LT(Reloj::now() - t0, 1500ms);  // well within the 2 s each silent connection may take
    EXPECT_EQ((*conexion)->leer_linea(8192, 2s).substr(0, 21), "GET /?code=abc%2B&sta");
    (*conexion)->responder("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");

    // Their time over, the silent ones are closed and nothing is handed over.
    auto nada = escucha->aceptar(2s);
    ASSERT_TRUE(nada);
    EXPECT_FALSE(*nada);
    bool cerrada = false;
    EXPECT_EQ(calladas[0].leer_todo(1s, &cerrada), "");
    EXPECT_TRUE(cerrada);
    EXPECT_EQ(lenta.leer_todo(1s, &cerrada), "");
    EXPECT_TRUE(cerrada);
}

TEST(EscuchaWinsock, UnaLineaMasLargaQueElBufferSeRechazaSinCortarla) {
    UsoWinsockPrueba winsock;
    auto escucha = escucha_en();
    ASSERT_TRUE(escucha);
    const std::string cabe = "GET /?code=" + std::string(8192 - 11 - 10, 'c') + " HTTP/1.1\n";
    ASSERT_EQ(cabe.size(), 8192u);
    const std::string no_cabe = "GET /?code=" + std::string(8192 - 11 - 9, 'c') + " HTTP/1.1\n";

    auto larga = SocketPrueba::conectar(escucha->puerto());
    ASSERT_TRUE(larga.enviar(no_cabe + "Host: 127.0.0.1\r\n\r\n"));
    auto justa = SocketPrueba::conectar(escucha->puerto());
    ASSERT_TRUE(justa.enviar(cabe + "\r\n"));

    auto conexion = escucha->aceptar(5s);
    ASSERT_TRUE(conexion) << conexion.error();
    ASSERT_TRUE(*conexion);
    EXPECT_EQ((*conexion)->leer_linea(8192, 2s), cabe);
    (*conexion)->responder("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    // The listener reads side by side only while it waits for a connection.
    auto nada = escucha->aceptar(300ms);
    ASSERT_TRUE(nada);
    EXPECT_FALSE(*nada);
    bool cerrada = false;
    EXPECT_EQ(larga.leer_todo(3s, &cerrada).substr(0, 12), "HTTP/1.1 414");
    EXPECT_TRUE(cerrada);
}

TEST(EscuchaWinsock, UnPuertoOcupadoFallaYElLiberadoSeRecuperaEnSeguida) {
    UsoWinsockPrueba winsock;
    auto primera = escucha_en();
    ASSERT_TRUE(primera);
    const std::uint16_t puerto = primera->puerto();
    auto ocupado = crear_red_local()->escuchar(puerto);
    ASSERT_FALSE(ocupado);
    EXPECT_FALSE(ocupado.error().empty());

    // A served sign-in leaves its connection closing on our side; the next sign-in binds the port again.
    auto navegador = SocketPrueba::conectar(puerto);
    ASSERT_TRUE(navegador.enviar(PETICION));
    auto conexion = primera->aceptar(5s);
    ASSERT_TRUE(conexion && *conexion);
    (*conexion)->responder("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    conexion->reset();
    primera.reset();
    auto otra = crear_red_local()->escuchar(puerto);
    EXPECT_TRUE(otra) << otra.error();
}

}  // namespace
