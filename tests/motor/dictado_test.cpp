#include "motor/dictado.hpp"

#include "apoyo/servicio/dictado.hpp"
#include "comun/informe.hpp"
#include "datos/ajustes.hpp"
#include "datos/carpeta.hpp"
#include "motor/hilos_motor.hpp"
#include "plataforma/fabrica.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

TEST(ConfigDictado, TextoExactoYNivelDeEmojis) {
    EXPECT_EQ(config_dictado("MEDIO", {}),
              R"({"cleanupLevel":"LIMPIO","dictionary":[],"emojiLevel":"SUTIL","languageCode":"es",)"
              R"("modelId":"claude-haiku-4-5","tone":"MEDIO","variant":"LATAM_MX"})");
    EXPECT_EQ(config_dictado("CASUAL", {"Añejo", "di \"hola\"\\", "tab\t"}, "NORMAL"),
              R"({"cleanupLevel":"LIMPIO","dictionary":["Añejo","di \"hola\"\\","tab\t"],"emojiLevel":"NORMAL",)"
              R"("languageCode":"es","modelId":"claude-haiku-4-5","tone":"CASUAL","variant":"LATAM_MX"})");
    struct Caso {
        json ajustes;
        const char* nivel;
    };
    const Caso casos[] = {{json::object(), "SUTIL"},          {{{"emojis", "NINGUNO"}}, "NINGUNO"},
                          {{{"emojis", "NORMAL"}}, "NORMAL"}, {{{"emojis", "MUCHOS"}}, "SUTIL"},
                          {{{"emojis", 3}}, "SUTIL"},         {json::array(), "SUTIL"}};
    for (const Caso& c : casos) EXPECT_EQ(ajuste_emojis(c.ajustes), c.nivel) << c.ajustes.dump();
}

TEST(ConfigDictado, PlazoSegunElTamanoDelWav) {
    EXPECT_EQ(plazo_dictado_s(0), 60u);
    EXPECT_EQ(plazo_dictado_s(44), 60u);
    EXPECT_EQ(plazo_dictado_s(31999), 60u);
    EXPECT_EQ(plazo_dictado_s(32000), 61u);
    EXPECT_EQ(plazo_dictado_s(19200044), 660u);
}

TEST(RespuestaDictado, CadaEstadoYForma) {
    using E = ErrorDictado;
    struct Caso {
        int estado;
        const char* cuerpo;
        ResultadoDictado esperado;
    };
    const Caso casos[] = {
        {200, R"({"rawText":"crudo","cleanText":"limpio","x":1})", RespuestaDictado{"limpio"}},
        {200, R"({"rawText":"crudo","cleanText":null})", RespuestaDictado{"crudo"}},
        {200, R"({"rawText":"crudo"})", RespuestaDictado{"crudo"}},
        {200, R"({"rawText":"crudo","cleanText":""})", RespuestaDictado{""}},
        {200, R"({"rawText":"crudo","cleanText":"uno\u001b[201~\r\ndos"})", RespuestaDictado{"uno[201~\ndos"}},
        {200, R"({"cleanText":"limpio"})", E{E::Otro, "la respuesta no trae rawText"}},
        {200, R"({"rawText":null})", E{E::Otro, "la respuesta no trae rawText"}},
        {200, R"(["rawText"])", E{E::Otro, "la respuesta no trae rawText"}},
        {201, R"({"rawText":"x"})", E{E::Otro, R"(respuesta 201: {"rawText":"x"})"}},
        {500, "boom", E{E::Otro, "respuesta 500: boom"}},
        {401, "", E{E::Caducado, ""}},
        {413, "grande", E{E::AudioEnorme, ""}},
        {502, "", E{E::TranscripcionFallo, ""}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.estado) + " " + c.cuerpo);
        EXPECT_EQ(leer_respuesta_dictado(static_cast<std::uint16_t>(c.estado), c.cuerpo), c.esperado);
    }
    // A long error body is quoted as an excerpt, and so is a parser's text that quotes the body.
    EXPECT_EQ(leer_respuesta_dictado(500, std::string(15u * 1024u * 1024u, 'x')),
              (ResultadoDictado{
                  ErrorDictado{ErrorDictado::Otro, "respuesta 500: " + std::string(300, 'x') + "… (15728640 bytes)"}}));
    auto cortado = leer_respuesta_dictado(200, "\"" + std::string(1000000, 'x'));
    ASSERT_TRUE(std::holds_alternative<ErrorDictado>(cortado));
    EXPECT_LT(std::get<ErrorDictado>(cortado).mensaje.size(), 400u);
    // A page instead of JSON: the parser's own text.
    auto html = leer_respuesta_dictado(200, "<html>error</html>");
    ASSERT_TRUE(std::holds_alternative<ErrorDictado>(html));
    const auto& e = std::get<ErrorDictado>(html);
    EXPECT_EQ(e.tipo, ErrorDictado::Otro);
    EXPECT_FALSE(e.mensaje.empty());
    EXPECT_NE(e.mensaje, "la respuesta no trae rawText");
}

class PeticionDictado : public ::testing::Test {
protected:
    void SetUp() override {
        carpeta = fs::temp_directory_path() / ("sibra-dictado-" + std::to_string(getpid()));
        fs::remove_all(carpeta);
        setenv("APPDATA", carpeta.c_str(), 1);
        ASSERT_TRUE(servicio.arrancar());
        acceso = servicio.emitir_tokens("ana@prueba.test")["access_token"].get<std::string>();
        http = crear_fabrica_http();
        entorno = std::make_shared<EntornoDictado>(
            EntornoDictado{*http, servicio.url(), [this] { return Resultado<std::string>(acceso); }});
        entorno->ajustes = leer_ajustes;
        for (int i = 0; i < 1000; ++i) wav.push_back(static_cast<std::uint8_t>(i * 31));
    }
    void TearDown() override {
        servicio.parar();
        unsetenv("APPDATA");
        fs::remove_all(carpeta);
    }

    std::optional<BytesWav> pendiente() {
        auto ruta = ruta_en_carpeta(ARCHIVO_PENDIENTE);
        if (!ruta || !fs::exists(*ruta)) return std::nullopt;
        std::ifstream f(*ruta, std::ios::binary);
        return BytesWav((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

    // Through the request thread, as the engine starts it.
    ResultadoDictado dictar(std::vector<std::string> palabras = {"Sibra"}, Tono tono = "FORMAL") {
        Canal<ResultadoDictado> canal = crear_canal<ResultadoDictado>();
        EXPECT_TRUE(hilos.lanzar_dictado(canal.emisor, wav, std::move(palabras), std::move(tono)).ok());
        auto r = canal.receptor.esperar(std::chrono::seconds(30));
        EXPECT_TRUE(r.mensaje);
        EXPECT_FALSE(canal.receptor.esperar(std::chrono::milliseconds(50)).mensaje);  // exactly one
        return r.mensaje ? *r.mensaje : ResultadoDictado{ErrorDictado{}};
    }

    fs::path carpeta;
    ServicioPruebas servicio;
    std::string acceso;
    std::unique_ptr<FabricaHttp> http;
    std::shared_ptr<EntornoDictado> entorno;
    BytesWav wav;
    HilosMotor hilos{[this](Emisor<ResultadoDictado> emisor, BytesWav w, std::vector<std::string> palabras, Tono tono) {
                         hilo_dictado(entorno, std::move(emisor), std::move(w), std::move(palabras), std::move(tono));
                     },
                     nullptr,
                     {}};
};

TEST_F(PeticionDictado, EnviaLasPartesYBorraElPendiente) {
    ASSERT_TRUE(guardar_ajustes({{"emojis", "NINGUNO"}}).ok());
    EXPECT_EQ(dictar({"Añejo", "Sibra"}, "FORMAL"), (ResultadoDictado{RespuestaDictado{"Hola, mundo."}}));
    EXPECT_FALSE(pendiente());
    auto& d = dictado_pruebas(servicio);
    std::lock_guard g(d.candado);
    ASSERT_EQ(d.recibidos.size(), 1u);
    const DictadoRecibido& r = d.recibidos[0];
    EXPECT_EQ(r.autorizacion, "Bearer " + acceso);
    EXPECT_EQ(r.partes, (std::vector<std::string>{"audio", "config"}));
    EXPECT_EQ(r.audio, std::string(wav.begin(), wav.end()));
    EXPECT_EQ(r.archivo_audio, "dictado.wav");
    EXPECT_EQ(r.tipo_audio, "audio/wav");
    EXPECT_EQ(r.archivo_config, "");
    EXPECT_EQ(r.tipo_config, "");
    EXPECT_EQ(r.config, config_dictado("FORMAL", {"Añejo", "Sibra"}, "NINGUNO"));
    const auto peticiones = servicio.recibidas();
    ASSERT_FALSE(peticiones.empty());
    EXPECT_EQ(peticiones.back().cabeceras.count("apikey"), 0u);
}

TEST_F(PeticionDictado, LosFallosDejanElPendienteConSusBytes) {
    using E = ErrorDictado;
    struct Caso {
        int estado;
        const char* cuerpo;
        ResultadoDictado esperado;
    };
    const Caso casos[] = {{401, "{}", E{E::Caducado, ""}},
                          {413, "{}", E{E::AudioEnorme, ""}},
                          {502, "{}", E{E::TranscripcionFallo, ""}},
                          {500, "boom", E{E::Otro, "respuesta 500: boom"}},
                          {200, R"({"cleanText":"x"})", E{E::Otro, "la respuesta no trae rawText"}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.estado);
        servicio.guionizar(RUTA_DICTADO_PRUEBAS, GuionRespuesta{c.estado, c.cuerpo, "text/plain", {}});
        EXPECT_EQ(dictar(), c.esperado);
        EXPECT_EQ(pendiente(), wav);
    }
    // A reply past the client's cap is too large, not a missing network.
    servicio.guionizar(RUTA_DICTADO_PRUEBAS,
                       GuionRespuesta{500, std::string(RESPUESTA_HTTP_MAXIMA + 1, 'x'), "text/plain", {}});
    EXPECT_EQ(dictar(), (ResultadoDictado{E{E::Otro, RESPUESTA_HTTP_ENORME}}));
    // An empty recording is still saved and sent.
    wav.clear();
    EXPECT_EQ(dictar(), (ResultadoDictado{RespuestaDictado{"Hola, mundo."}}));
    EXPECT_FALSE(pendiente());
}

TEST_F(PeticionDictado, PlazoSinRedYSinSesion) {
    using E = ErrorDictado;
    entorno->plazo_base_s = 1;
    wav.assign(32000, 7);  // one more second: 2 s in all
    servicio.guionizar(RUTA_DICTADO_PRUEBAS, GuionRespuesta{200, R"({"rawText":"a tiempo"})", "application/json",
                                                            std::chrono::milliseconds(1300)});
    EXPECT_EQ(dictar(), (ResultadoDictado{RespuestaDictado{"a tiempo"}}));
    servicio.guionizar(RUTA_DICTADO_PRUEBAS, GuionRespuesta{200, R"({"rawText":"tarde"})", "application/json",
                                                            std::chrono::milliseconds(3500)});
    EXPECT_EQ(dictar(), (ResultadoDictado{E{E::Tardo, ""}}));
    EXPECT_EQ(pendiente(), wav);

    const int antes = servicio.cuenta_de(RUTA_DICTADO_PRUEBAS);
    entorno->token = [] { return Resultado<std::string>(fallo("no hay sesión")); };
    EXPECT_EQ(dictar(), (ResultadoDictado{E{E::SinToken, ""}}));
    EXPECT_EQ(servicio.cuenta_de(RUTA_DICTADO_PRUEBAS), antes);
    EXPECT_EQ(pendiente(), wav);

    entorno->token = [this] { return Resultado<std::string>(acceso); };
    servicio.parar();  // nobody listens on that port any more
    EXPECT_EQ(dictar(), (ResultadoDictado{E{E::SinInternet, ""}}));
}

TEST_F(PeticionDictado, CadaGrabacionEsSuyaHastaQueTerminaSuPeticion) {
    const auto en = [this](const std::string& nombre) -> std::optional<BytesWav> {
        if (!fs::exists(carpeta / "app.telmora.escritorio" / nombre)) return std::nullopt;
        std::ifstream f(carpeta / "app.telmora.escritorio" / nombre, std::ios::binary);
        return BytesWav((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const BytesWav a(100, 1), b(100, 2), c(100, 3), d(100, 4);
    // Two in flight: the later one takes the name, the earlier moves aside; each success deletes its own.
    const PendienteId ia = guardar_pendiente(a), ib = guardar_pendiente(b);
    EXPECT_EQ(en("dictado-pendiente.wav"), b);
    EXPECT_EQ(en("dictado-pendiente-1.wav"), a);
    borrar_pendiente(ib);
    EXPECT_FALSE(en("dictado-pendiente.wav"));
    EXPECT_EQ(en("dictado-pendiente-1.wav"), a);
    // The earlier one then fails: it is the newest failure, at the name.
    conservar_pendiente(ia);
    EXPECT_EQ(en("dictado-pendiente.wav"), a);
    EXPECT_FALSE(en("dictado-pendiente-1.wav"));
    // A new recording moves the failed one aside instead of overwriting it, and when it fails too the
    // older failure stays beside it.
    const PendienteId ic = guardar_pendiente(c);
    EXPECT_EQ(en("dictado-pendiente.wav"), c);
    EXPECT_EQ(en("dictado-pendiente-1.wav"), a);
    const PendienteId id = guardar_pendiente(d);
    EXPECT_EQ(en("dictado-pendiente-2.wav"), c);
    conservar_pendiente(ic);  // c failed while d was still in flight: c goes back to the name
    EXPECT_EQ(en("dictado-pendiente.wav"), c);
    borrar_pendiente(id);  // d succeeded, wherever it had gone
    EXPECT_EQ(en("dictado-pendiente.wav"), c);
    EXPECT_EQ(en("dictado-pendiente-1.wav"), a);
    std::size_t archivos = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(carpeta / "app.telmora.escritorio")) ++archivos;
    EXPECT_EQ(archivos, 2u);
    borrar_pendiente(id);  // already gone: nothing happens
    EXPECT_EQ(en("dictado-pendiente.wav"), c);
}

TEST_F(PeticionDictado, UnDictadoQueVenceTrasOtroQueAciertaConservaSuGrabacion) {
    entorno->plazo_base_s = 2;
    // The first request is held past its time-out; a second, sent meanwhile, is answered at once.
    servicio.guionizar(RUTA_DICTADO_PRUEBAS, GuionRespuesta{200, R"({"rawText":"tarde"})", "application/json",
                                                            std::chrono::milliseconds(4000)});
    const BytesWav primero(2000, 5);
    Canal<ResultadoDictado> canal = crear_canal<ResultadoDictado>();
    ASSERT_TRUE(hilos.lanzar_dictado(canal.emisor, primero, {}, "MEDIO").ok());
    ASSERT_TRUE(servicio.esperar_peticiones(RUTA_DICTADO_PRUEBAS, 1, std::chrono::seconds(10)));
    EXPECT_EQ(dictar(), (ResultadoDictado{RespuestaDictado{"Hola, mundo."}}));
    const auto r = canal.receptor.esperar(std::chrono::seconds(30));
    ASSERT_TRUE(r.mensaje);
    EXPECT_EQ(*r.mensaje, (ResultadoDictado{ErrorDictado{ErrorDictado::Tardo, ""}}));
    EXPECT_EQ(pendiente(), primero);
}

std::vector<std::string>& avisos() {
    static std::vector<std::string> lista;
    return lista;
}

void anotar_aviso(std::string_view mensaje) noexcept { avisos().emplace_back(mensaje); }

TEST_F(PeticionDictado, UnaGrabacionQueNoSePuedeGuardarSeAvisaYElDictadoSigue) {
    // A file where the per-user folder should be: nothing can be written in it.
    fs::create_directories(carpeta);
    std::ofstream(carpeta / "app.telmora.escritorio") << "no es una carpeta";
    avisos().clear();
    fijar_informador(anotar_aviso);
    EXPECT_EQ(dictar(), (ResultadoDictado{RespuestaDictado{"Hola, mundo."}}));
    fijar_informador(nullptr);
    ASSERT_EQ(avisos().size(), 1u);
    EXPECT_EQ(avisos()[0].rfind("[atajo] no se pudo guardar la grabación pendiente (dictado-pendiente.wav): ", 0), 0u)
        << avisos()[0];
}

}  // namespace
