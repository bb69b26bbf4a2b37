// A signed update of the .exe through the test back end that scripts/carril-windows starts: the check
// takes the manifest's Windows entry, the real WinHTTP client downloads it, libgcrypt verifies it with
// the run's key, the running file is replaced, and the new program starts.
#include "aplicacion/actualizador.hpp"
#include "apoyo_windows.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/fabrica.hpp"
#include "plataforma/firmas.hpp"
#include "plataforma/http.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class DialogosQueAceptan final : public Dialogos {
public:
    std::vector<Pregunta> preguntas;
    void preguntar(const Pregunta& p, std::function<void(bool)> respuesta) override {
        preguntas.push_back(p);
        respuesta(true);
    }
};

TEST(ActualizacionWindows, ElExeFirmadoSeDescargaSeVerificaReemplazaAlQueCorreYArranca) {
    const char* servicio = std::getenv("SIBRA_SERVICIO_PRUEBAS");
    const char* clave = std::getenv("SIBRA_ACTUALIZACION_PRUEBAS_CLAVE");
    ASSERT_TRUE(servicio && clave)
        << "sin SIBRA_SERVICIO_PRUEBAS y su clave: esta prueba corre desde scripts/carril-windows";

    CarpetaJose carpeta;
    const fs::path ejecutable = carpeta.raiz() / L"sibra ✓.exe";
    fs::copy_file(SIBRA_AYUDANTE, ejecutable);
    const fs::path fin = carpeta.raiz() / "fin";
    // The program being updated is running, as it is when it updates itself.
    Hijo en_marcha(ejecutable, entre_comillas(ejecutable) + L" dormir " + entre_comillas(fin));
    ASSERT_TRUE(en_marcha.empezado());

    OpcionesActualizador opciones;
    EXPECT_EQ(opciones.plataforma, "windows-x86_64");
    opciones.url_manifiesto = std::string(servicio) + "/descargas/actualizacion.json";
    opciones.clave_publica = clave;
    opciones.version_actual = "1.0.5";
    opciones.ejecutable = ejecutable;
    auto http = crear_fabrica_http();
    auto firmas = crear_firmas();
    auto dialogos = std::make_shared<DialogosQueAceptan>();
    std::vector<std::string> lineas;
    int reinicios = 0;
    auto servicios = std::make_shared<ServiciosActualizacion>();
    servicios->actualizador = [&]() -> Resultado<std::shared_ptr<Actualizador>> {
        return std::make_shared<Actualizador>(opciones, *http, *firmas);
    };
    servicios->dialogos = dialogos;
    servicios->registrar = [&](const std::string& l) { lineas.push_back(l); };
    servicios->lanzar = [](std::function<void()> tarea) { tarea(); };
    servicios->reiniciar = [&] { ++reinicios; };
    comprobar_actualizacion(servicios);

    EXPECT_EQ(lineas, (std::vector<std::string>{"[actualizador] hay 1.0.6; se pregunta",
                                                "[actualizador] instalada; reinicio"}));
    ASSERT_EQ(dialogos->preguntas.size(), 1u);
    EXPECT_EQ(reinicios, 1);
    // The Windows package, not the Linux one the manifest also names.
    auto cliente = http->cliente(std::chrono::seconds(10));
    ASSERT_TRUE(cliente) << cliente.error();
    PeticionHttp paquete;
    paquete.url = std::string(servicio) + "/descargas/sibra-1.0.6.exe";
    auto descargado = (*cliente)->enviar(paquete);
    ASSERT_TRUE(descargado && descargado->estado == 200);
    EXPECT_EQ(leer_todo(ejecutable), descargado->cuerpo);
    EXPECT_NE(leer_todo(ejecutable), leer_todo(SIBRA_AYUDANTE));

    std::ofstream(fin) << "1";
    EXPECT_EQ(en_marcha.esperar(20000), 0u);
    const fs::path salida = carpeta.raiz() / "argumentos.txt";
    Hijo nuevo(ejecutable, entre_comillas(ejecutable) + L" argumentos " + entre_comillas(salida));
    ASSERT_TRUE(nuevo.empezado());
    EXPECT_EQ(nuevo.esperar(20000), 0u) << "el .exe instalado arranca";
}

}  // namespace
