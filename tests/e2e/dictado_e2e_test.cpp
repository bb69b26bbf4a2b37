// The whole program in a headless desktop, driven only from outside: keys through XTest, speech into the
// virtual microphone, the target window's fields, the test back end's record, the log, the history file
// and the speaker.
#include "comun/json.hpp"
#include "datos/historial.hpp"
#include "e2e/programa_e2e.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

Dictado ultimo_dictado() {
    auto base = abrir_historial();
    if (!base.ok()) return {};
    auto filas = ultimos_dictados(base.valor(), 1);
    return filas.ok() && !filas.valor().empty() ? filas.valor().front() : Dictado{};
}

int rafagas(const GrabacionAltavoz& altavoz) { return rafagas_de_sonido(altavoz.muestras(), 300ms); }

}  // namespace

class Dictar : public ::testing::Test, public EscenaPrograma {};

TEST_F(Dictar, SosteniendoLaCombinacionElTextoLlegaAlCampoConTodoLoDemas) {
    OpcionesPrograma o;
    o.palabras = {"Zaragozana"};
    ARRANCAR_O_SALIR(o);
    ASSERT_TRUE(poner_portapapeles("lo que había antes"));
    dictado_.responder("Texto dictado de prueba");
    GrabacionAltavoz altavoz;
    const std::size_t desde = largo_bitacora();

    // Long enough to outlast the virtual microphone's late first data (up to about two seconds).
    // The floating window is looked for while the keys are held: a quick back end has it gone again
    // soon after the release.
    bool isla_al_escuchar = false;
    ASSERT_TRUE(dictar_sosteniendo("hola, esto es una prueba de dictado con una frase bastante larga para el micrófono",
                                   [&] { isla_al_escuchar = esperar_que(isla_visible, 5s); }));
    EXPECT_TRUE(isla_al_escuchar) << "la ventana flotante no se mostró al escuchar";

    EXPECT_TRUE(ventana_->esperar(
        "entrada", [](const std::string& t) { return t == "Texto dictado de prueba"; }, 20s))
        << ventana_->contenido("entrada") << "\n"
        << bitacora().substr(desde);
    ASSERT_TRUE(esperar_bitacora("[bandeja] refresco en", desde)) << bitacora().substr(desde);
    const std::string b = bitacora().substr(desde);
    EXPECT_NE(b.find("-> Terminar"), std::string::npos) << b;
    EXPECT_EQ(b.find("el dictado fallo"), std::string::npos) << b;

    const auto recibidos = dictado_.recibidos();
    ASSERT_EQ(recibidos.size(), 1u);
    const Wav wav = leer_wav(recibidos[0].audio);
    EXPECT_TRUE(wav.valido);
    EXPECT_EQ(wav.canales, 1);
    EXPECT_EQ(wav.frecuencia, 16000);
    EXPECT_EQ(recibidos[0].archivo_audio, "dictado.wav");
    EXPECT_GT(wav.muestras.size(), 8000u) << "menos de medio segundo grabado";
    EXPECT_GT(nivel_rms(wav.muestras), 200.0) << "la voz no llegó a la grabación";
    const json config = json::parse(recibidos[0].config, nullptr, false);
    ASSERT_TRUE(config.is_object()) << recibidos[0].config;
    EXPECT_EQ(config.value("tone", ""), "MEDIO");
    EXPECT_EQ(config.value("dictionary", json::array()), json::array({"Zaragozana"}));

    const Dictado fila = ultimo_dictado();
    EXPECT_EQ(fila.texto, "Texto dictado de prueba");
    EXPECT_EQ(fila.palabras, 4);
    EXPECT_NE(fila.programa.find("ventana_texto"), std::string::npos) << fila.programa;
    EXPECT_EQ(fila.titulo, TITULO);

    EXPECT_TRUE(esperar_portapapeles("lo que había antes")) << leer_portapapeles();
    EXPECT_FALSE(std::filesystem::exists(archivo("dictado-pendiente.wav")));
    // "listo", then "reposo" a little later hides the floating window.
    EXPECT_TRUE(esperar_que([] { return !isla_visible(); }, 5s));
    // The start sound at the press and the success sound at the paste, two seconds of speech apart.
    EXPECT_TRUE(esperar_que([&] { return rafagas(altavoz) >= 2; }, 5s)) << rafagas(altavoz);
}

TEST_F(Dictar, ConDosToquesSeDictaManosLibresHastaLaTerceraPulsacion) {
    ARRANCAR_O_SALIR();
    dictado_.responder("manos libres");
    const std::size_t desde = largo_bitacora();
    ASSERT_EQ(manos_libres_diciendo("sin manos"), "");
    EXPECT_TRUE(dictado_.recibidos().empty()) << "terminó antes de la tercera pulsación";

    ASSERT_TRUE(tocar_combinacion());
    EXPECT_TRUE(ventana_->esperar(
        "entrada", [](const std::string& t) { return t == "manos libres"; }, 20s))
        << bitacora().substr(desde);
    ASSERT_EQ(dictado_.recibidos().size(), 1u);
    EXPECT_GT(nivel_rms(leer_wav(dictado_.recibidos()[0].audio).muestras), 200.0);
}

TEST_F(Dictar, EscDescartaElDictadoConElSonidoDeError) {
    ARRANCAR_O_SALIR();
    GrabacionAltavoz altavoz;
    const std::size_t desde = largo_bitacora();
    ASSERT_TRUE(pulsar_teclas({"Control_L", "Alt_L"}));
    ASSERT_TRUE(esperar_bitacora("-> Empezar(Sosteniendo)", desde, 5s));
    std::this_thread::sleep_for(700ms);  // the user lets the start sound end before pressing Esc
    ASSERT_TRUE(pulsar_teclas({"Escape"}));
    ASSERT_TRUE(soltar_teclas({"Escape", "Alt_L", "Control_L"}));
    EXPECT_TRUE(esperar_bitacora("Escape -> Cancelar", desde, 5s)) << bitacora().substr(desde);
    // Start and error sounds.
    EXPECT_TRUE(esperar_que([&] { return rafagas(altavoz) >= 2; }, 5s)) << rafagas(altavoz);
    EXPECT_TRUE(dictado_.recibidos().empty());
    EXPECT_EQ(ventana_->contenido("entrada"), "");
}

TEST_F(Dictar, UnToqueSoloSeDescartaSinSonidoNiPeticion) {
    ARRANCAR_O_SALIR();
    GrabacionAltavoz altavoz;
    const std::size_t desde = largo_bitacora();
    ASSERT_TRUE(tocar_combinacion());
    ASSERT_TRUE(esperar_bitacora("ComboArriba", desde, 5s));
    // Once the time for a second press has passed the machine is back at rest: a later press starts a
    // new dictation instead of going hands-free.
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(tocar_combinacion());
    EXPECT_TRUE(esperar_que(
        [&] {
            const std::string b = bitacora().substr(desde);
            const auto i = b.find("-> Empezar(Sosteniendo)");
            return i != std::string::npos && b.find("-> Empezar(Sosteniendo)", i + 1) != std::string::npos;
        },
        5s))
        << bitacora().substr(desde);
    EXPECT_EQ(bitacora().substr(desde).find("Fijar"), std::string::npos);
    EXPECT_TRUE(esperar_que([] { return !isla_visible(); }, 3s));
    EXPECT_TRUE(dictado_.recibidos().empty());
    // The start sounds of the two presses; no error sound for either discard.
    std::this_thread::sleep_for(500ms);  // room for a wrong sound to show up
    EXPECT_LE(rafagas(altavoz), 2);
}

TEST_F(Dictar, EnUnCampoDeSoloLecturaElTextoQuedaEnElPortapapeles) {
    OpcionesPrograma o;
    o.campo = "solo-lectura";
    ARRANCAR_O_SALIR(o);
    dictado_.responder("para rescatar");
    const std::size_t desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("rescate"));
    EXPECT_TRUE(esperar_bitacora("al portapapeles", desde)) << bitacora().substr(desde);
    EXPECT_TRUE(esperar_que([] { return leer_portapapeles() == "para rescatar"; }, 5s)) << leer_portapapeles();
    EXPECT_TRUE(esperar_que(rescate_visible, 5s)) << "no se mostró la ventana de rescate";
    ASSERT_TRUE(esperar_bitacora("[bandeja] refresco en", desde));
    EXPECT_EQ(ultimo_dictado().texto, "para rescatar");
}

TEST_F(Dictar, SinServicioLaGrabacionQuedaPendienteYSuenaElError) {
    ARRANCAR_O_SALIR();
    servicio_.parar();
    GrabacionAltavoz altavoz;
    const std::size_t desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("sin red"));
    EXPECT_TRUE(esperar_bitacora("[atajo] el dictado fallo: SinInternet", desde)) << bitacora().substr(desde);
    const Wav pendiente = leer_wav(leer_todo_archivo(archivo("dictado-pendiente.wav")));
    EXPECT_TRUE(pendiente.valido);
    EXPECT_EQ(pendiente.frecuencia, 16000);
    EXPECT_TRUE(esperar_que([&] { return rafagas(altavoz) >= 2; }, 5s)) << rafagas(altavoz);
    EXPECT_EQ(ventana_->contenido("entrada"), "");
}

TEST_F(Dictar, SinSesionElDictadoFallaPorFaltaDeToken) {
    OpcionesPrograma o;
    o.con_sesion = false;
    ARRANCAR_O_SALIR(o);
    const std::size_t desde = largo_bitacora();
    ASSERT_TRUE(dictar_sosteniendo("sin sesion"));
    EXPECT_TRUE(esperar_bitacora("[atajo] el dictado fallo: SinToken", desde)) << bitacora().substr(desde);
    EXPECT_TRUE(esperar_que(principal_visible, 10s))
        << "la ventana principal no se abrió para entrar: " << ventanas_visibles("Sibra");
    EXPECT_TRUE(dictado_.recibidos().empty());
    EXPECT_EQ(ventana_->contenido("entrada"), "");
}

TEST_F(Dictar, UnaPalabraCorregidaAManoSeOfreceParaElDiccionario) {
    OpcionesPrograma o;
    o.ajustes = R"({"proponer_palabras": true})";
    ARRANCAR_O_SALIR(o);
    const std::size_t desde = largo_bitacora();
    ASSERT_EQ(dictar_y_corregir_a_mano(), "");
    EXPECT_TRUE(esperar_bitacora("[correccion] propuesta (8 -> 8 chars)", desde)) << bitacora().substr(desde);
    EXPECT_TRUE(esperar_que([] { return ventana_visible("Sibra", 400, 110); }, 5s))
        << "no se mostró la ventana de corrección";
}
