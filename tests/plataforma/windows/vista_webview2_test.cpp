// The WebView2 view's handlers, driven with objects of our own that implement the SDK's interfaces
// (wine has no runtime), and the factory's start-up failure with the real loader and without one.
#include "falsos_webview2.hpp"
#include "marco/configuracion.hpp"
#include "marco/recursos.hpp"
#include "plataforma/windows/cargador_webview2.hpp"
#include "plataforma/windows/vista_webview2.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace webview2;
using namespace falsos_webview2;
namespace fs = std::filesystem;

const std::string PAGINA = std::string(ORIGEN) + "/index.html";

ProveedorRecursos proveedor_de(const marco::TablaRecursos& tabla) {
    return [&tabla](const std::string& ruta) -> std::optional<RecursoServido> {
        auto r = tabla.servir(ruta);
        if (!r) return std::nullopt;
        return RecursoServido{std::move(r->bytes), std::move(r->tipo)};
    };
}

TEST(VistaWebview2Recursos, CadaRutaConSuTipoYLoQueNoEstaConLaReserva) {
    const auto& tabla = marco::recursos_app();
    const auto proveedor = proveedor_de(tabla);
    auto entorno = nuevo<EntornoFalso>();
    const struct {
        const char* extension;
        const char* tipo;
    } tipos[] = {{".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"}, {".ttf", "font/ttf"}};
    ASSERT_GE(tabla.tamano(), 10u);
    for (const auto& ruta : tabla.rutas()) {
        auto args = nuevo<ArgsRecursoFalsos>(ORIGEN + ruta);
        ASSERT_EQ(servir_recurso(entorno.Get(), args.Get(), proveedor), S_OK) << ruta;
        const auto* r = args->respuesta();
        ASSERT_TRUE(r) << ruta;
        EXPECT_EQ(r->estado(), 200) << ruta;
        EXPECT_EQ(r->bytes(), tabla.servir(ruta)->bytes) << ruta;
        const char* tipo = nullptr;
        for (const auto& t : tipos)
            if (ruta.ends_with(t.extension)) tipo = t.tipo;
        ASSERT_TRUE(tipo) << "sin tipo esperado para " << ruta;
        EXPECT_EQ(r->cabeceras(), std::string("Content-Type: ") + tipo) << ruta;
    }
    const struct {
        std::string pedida;
        const char* servida;
    } reservas[] = {
        {ORIGEN, "/index.html"},
        {std::string(ORIGEN) + "/", "/index.html"},
        {std::string(ORIGEN) + "/isla", "/isla.html"},
        {std::string(ORIGEN) + "/isla.html?v=2#arriba", "/isla.html"},
        {std::string(ORIGEN) + "/no/existe.png", "/index.html"},
    };
    for (const auto& c : reservas) {
        auto args = nuevo<ArgsRecursoFalsos>(c.pedida);
        ASSERT_EQ(servir_recurso(entorno.Get(), args.Get(), proveedor), S_OK) << c.pedida;
        ASSERT_TRUE(args->respuesta()) << c.pedida;
        EXPECT_EQ(args->respuesta()->estado(), 200) << c.pedida;
        EXPECT_EQ(args->respuesta()->bytes(), tabla.servir(c.servida)->bytes) << c.pedida;
        EXPECT_EQ(args->respuesta()->cabeceras(), "Content-Type: text/html; charset=utf-8") << c.pedida;
    }
    // Other origins are not ours to answer; and with nothing to serve, ours answers 404.
    for (const std::string otra : {"https://otro.example/index.html", "https://sibra.localhost.otro.example/index.html",
                                   "http://sibra.localhost/index.html"}) {
        auto args = nuevo<ArgsRecursoFalsos>(otra);
        EXPECT_EQ(servir_recurso(entorno.Get(), args.Get(), proveedor), S_OK);
        EXPECT_FALSE(args->respuesta()) << otra;
    }
    auto args = nuevo<ArgsRecursoFalsos>(PAGINA);
    EXPECT_EQ(servir_recurso(entorno.Get(), args.Get(), ProveedorRecursos()), S_OK);
    ASSERT_TRUE(args->respuesta());
    EXPECT_EQ(args->respuesta()->estado(), 404);
}

TEST(VistaWebview2Mensajes, ElMensajeDeLaPaginaLlegaTalCualYSuRespuestaVuelveComoMensaje) {
    ReceptorGrabado receptor;
    std::vector<std::string> enviados;
    auto enviar = [&](const std::string& m) { enviados.push_back(m); };
    // Quotes, markup, a line separator and a script end tag travel as data.
    const std::string hostil = R"({"tipo":"invocar","comando":"historial_buscar","args":{"q":"</script><img src=x onerror=alert(1)>\"'` )"
                               "\xe2\x80\xa8 ñ ✓\"}})";
    auto sobre = [](std::uint64_t id, const std::string& texto) {
        return volcar_json(json{{"id", id}, {"texto", texto}});
    };
    for (const std::uint64_t id : {std::uint64_t{1}, std::uint64_t{9007199254740991}}) {
        auto args = nuevo<ArgsMensajeFalsos>(PAGINA, sobre(id, hostil));
        ASSERT_EQ(recibir_mensaje(args.Get(), receptor, enviar), S_OK);
    }
    ASSERT_EQ(receptor.mensajes.size(), 2u);
    for (const auto& m : receptor.mensajes) {
        EXPECT_EQ(m.origen, PAGINA);
        EXPECT_EQ(m.texto, hostil);
    }
    const std::string respuesta = R"({"texto":"</script>\"' \u2028"})";
    receptor.mensajes[0].respuesta->resolver(respuesta);
    receptor.mensajes[0].respuesta->resolver("otra vez");  // one reply only
    receptor.mensajes[1].respuesta->rechazar("sin conexión");
    ASSERT_EQ(enviados.size(), 2u);
    auto primero = leer_json(enviados[0]);
    ASSERT_TRUE(primero) << enviados[0];
    EXPECT_EQ(*primero, (json{{"tipo", "respuesta"}, {"id", 1}, {"bien", true}, {"texto", respuesta}}));
    auto segundo = leer_json(enviados[1]);
    ASSERT_TRUE(segundo) << enviados[1];
    EXPECT_EQ(*segundo,
              (json{{"tipo", "respuesta"}, {"id", 9007199254740991ull}, {"bien", false}, {"texto", "sin conexión"}}));
    // A reply dropped unanswered settles the promise with null.
    auto args = nuevo<ArgsMensajeFalsos>(PAGINA, sobre(3, "{}"));
    ASSERT_EQ(recibir_mensaje(args.Get(), receptor, enviar), S_OK);
    ASSERT_EQ(receptor.mensajes.size(), 3u);
    receptor.mensajes[2].respuesta.reset();
    ASSERT_EQ(enviados.size(), 3u);
    EXPECT_EQ(leer_json(enviados[2])->at("texto"), "null");
}

TEST(VistaWebview2Mensajes, LoQueNoEsDeNuestraPaginaNiDelTransporteNoLlega) {
    ReceptorGrabado receptor;
    int enviados = 0;
    const struct {
        const char* caso;
        std::string fuente;
        std::optional<std::string> texto;
    } casos[] = {
        {"otra página", "https://otro.example/", R"({"id":1,"texto":"{}"})"},
        {"un nombre que empieza como el nuestro", "https://sibra.localhost.otro.example/", R"({"id":1,"texto":"{}"})"},
        {"no es un texto", PAGINA, std::nullopt},
        {"no es JSON", PAGINA, "hola"},
        {"sin id", PAGINA, R"({"texto":"{}"})"},
        {"id negativo", PAGINA, R"({"id":-1,"texto":"{}"})"},
        {"id de texto", PAGINA, R"({"id":"1","texto":"{}"})"},
        {"texto que no es texto", PAGINA, R"({"id":1,"texto":{}})"},
        {"una lista", PAGINA, "[1,2]"},
    };
    for (const auto& c : casos) {
        auto args = nuevo<ArgsMensajeFalsos>(c.fuente, c.texto);
        EXPECT_EQ(recibir_mensaje(args.Get(), receptor, [&](const std::string&) { ++enviados; }), S_OK) << c.caso;
        EXPECT_TRUE(receptor.mensajes.empty()) << c.caso;
    }
    EXPECT_EQ(enviados, 0);
}

TEST(VistaWebview2Navegacion, SoloNuestrasPaginasYNingunaVentanaNueva) {
    const struct {
        std::string direccion;
        bool sigue;
    } casos[] = {
        {PAGINA, true},
        {std::string(ORIGEN) + "/isla.html", true},
        {"https://otro.example/", false},
        {"https://telmora.example/privacidad", false},  // the maker's link: the receptor opens the browser
        {"file:///C:/Windows/win.ini", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : casos) {
        ReceptorGrabado receptor;
        auto args = nuevo<ArgsNavegacionFalsos>(c.direccion);
        EXPECT_EQ(decidir_navegacion(args.Get(), receptor), c.sigue) << c.direccion;
        EXPECT_EQ(args->cancelada(), !c.sigue) << c.direccion;
        EXPECT_EQ(receptor.navegaciones, (std::vector<std::pair<std::string, bool>>{{c.direccion, false}}));

        ReceptorGrabado receptor_nueva;
        auto nueva = nuevo<ArgsVentanaNuevaFalsos>(c.direccion);
        EXPECT_EQ(decidir_ventana_nueva(nueva.Get(), receptor_nueva), S_OK);
        EXPECT_TRUE(nueva->atendida()) << c.direccion;
        ComPtr<ICoreWebView2> ventana;
        nueva->get_NewWindow(&ventana);
        EXPECT_FALSE(ventana);
        EXPECT_EQ(receptor_nueva.navegaciones, (std::vector<std::pair<std::string, bool>>{{c.direccion, true}}));
    }
}

TEST(VistaWebview2Fallos, LaPaginaCaidaSeRecargaYElNavegadorCaidoRehaceLaVista) {
    const struct {
        COREWEBVIEW2_PROCESS_FAILED_KIND tipo;
        Recuperacion esperada;
    } casos[] = {
        {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, Recuperacion::Recrear},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, Recuperacion::Recargar},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, Recuperacion::Recargar},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, Recuperacion::Nada},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, Recuperacion::Nada},
    };
    for (const auto& c : casos) {
        auto args = nuevo<ArgsFalloFalsos>(c.tipo);
        EXPECT_EQ(recuperacion_de(args.Get()), c.esperada) << static_cast<int>(c.tipo);
    }
}

TEST(VistaWebview2Entregas, LoDadoAntesDeEstarListaSaleDespuesEnOrden) {
    Entregas entregas;
    std::vector<std::string> publicados, hechos;
    bool publicar_bien = true;
    auto publicar = [&](const std::string& m) {
        publicados.push_back(m);
        return publicar_bien;
    };
    auto dar = [&](const std::string& m) {
        entregas.entregar(m, [&, m](bool bien) { hechos.push_back(m + (bien ? "" : "!")); });
    };
    dar("a");
    dar("b");
    dar("c");
    EXPECT_TRUE(publicados.empty());
    EXPECT_EQ(entregas.esperando(), 3u);
    entregas.lista(publicar);
    dar("d");
    EXPECT_EQ(publicados, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(hechos, publicados);
    // Reloading: it waits again, and a post that fails says so.
    entregas.no_lista();
    dar("e");
    EXPECT_EQ(publicados.size(), 4u);
    publicar_bien = false;
    entregas.lista(publicar);
    EXPECT_EQ(publicados.back(), "e");
    EXPECT_EQ(hechos.back(), "e!");
}

TEST(VistaWebview2Fabrica, SinCargadorOSinRuntimeFallaConElTextoQueMuestraElArranque) {
    auto sin_cargador = crear_fabrica_webview2(fs::path(L"C:\\no-existe\\WebView2Loader.dll"));
    ASSERT_FALSE(sin_cargador);
    EXPECT_NE(sin_cargador.error().find("WebView2Loader.dll"), std::string::npos) << sin_cargador.error();
    EXPECT_NE(sin_cargador.error().find("no está disponible"), std::string::npos) << sin_cargador.error();

    // The real loader ships beside the program (and these tests); wine has no runtime for it to find.
    ASSERT_TRUE(fs::exists(ruta_cargador_webview2())) << a_utf8(ruta_cargador_webview2().wstring());
    auto cargador = cargar_webview2();
    ASSERT_TRUE(cargador) << cargador.error();
    auto sin_runtime = crear_fabrica_webview2();
    ASSERT_FALSE(sin_runtime);
    EXPECT_NE(sin_runtime.error().find("el runtime de WebView2 no está disponible"), std::string::npos)
        << sin_runtime.error();
    EXPECT_FALSE(version_runtime_webview2(*cargador));
}

// A window for the views to fill; never shown.
class VentanaPrueba {
public:
    VentanaPrueba() {
        hwnd_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    }
    ~VentanaPrueba() { DestroyWindow(hwnd_); }
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_;
};

// The views of one factory over a fake environment, made when the first view asks for it.
struct Fabrica {
    ComPtr<EntornoFalso> entorno = nuevo<EntornoFalso>();
    int entornos_pedidos = 0;
    std::unique_ptr<FabricaVistas> vistas = fabrica_con_entorno(
        [this](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* hecho) {
            ++entornos_pedidos;
            return hecho->Invoke(S_OK, entorno.Get());
        });
};

OpcionesVentana opciones_de(const char* pagina, bool transparente) {
    OpcionesVentana o;
    o.direccion = std::string(ORIGEN) + pagina;
    o.transparente = transparente;
    return o;
}

TEST(VistaWebview2Vista, SeConfiguraCargaNuestraPaginaTrasElTransporteYEntregaEnOrden) {
    Fabrica f;
    f.vistas->servir_recursos(proveedor_de(marco::recursos_app()));
    EXPECT_EQ(f.vistas->origen(), ORIGEN);
    VentanaPrueba ventana, otra;
    ReceptorGrabado receptor;
    auto vista = f.vistas->crear(ventana.hwnd(), opciones_de("/isla.html", true), receptor);
    ASSERT_TRUE(vista) << vista.error();
    auto segunda = f.vistas->crear(otra.hwnd(), opciones_de("/index.html", false), receptor);
    ASSERT_TRUE(segunda);
    EXPECT_EQ(f.entornos_pedidos, 1) << "un solo entorno para todas las vistas";
    ASSERT_EQ(f.entorno->pedidos.size(), 2u);
    EXPECT_EQ(f.entorno->pedidos[0].ventana, ventana.hwnd());

    std::vector<std::string> hechos;
    auto dar = [&](const std::string& m) { (*vista)->entregar(m, [&, m](bool bien) { hechos.push_back(m + (bien ? "" : "!")); }); };
    dar("uno");
    dar("dos");
    (*vista)->mostrar(true);
    (*vista)->enfocar();
    auto controlador = f.entorno->completar();
    auto& v = *controlador->vista.Get();
    EXPECT_EQ(v.ajustes->puestos, (std::map<std::string, BOOL>{{"herramientas", FALSE}, {"menu", FALSE},
                                                                {"estado", FALSE}, {"zoom", FALSE},
                                                                {"objetos", FALSE}, {"teclas", FALSE},
                                                                {"mensajes", TRUE}}));
    ASSERT_TRUE(controlador->fondo);
    EXPECT_EQ(controlador->fondo->A, 0) << "fondo transparente";
    EXPECT_EQ(controlador->visible, TRUE);
    EXPECT_EQ(controlador->enfoques, 1);
    // The transport is in every document before the page is asked for.
    EXPECT_EQ(v.nuevos_pasos(), (std::vector<std::string>{"filtro https://sibra.localhost/*", "guion",
                                                          "navegar https://sibra.localhost/isla.html"}));
    EXPECT_EQ(std::wstring(v.guion), std::wstring(GUION_TRANSPORTE));
    EXPECT_NE(v.guion.find(L"__sibra"), std::wstring::npos);
    EXPECT_TRUE(hechos.empty()) << "nada llega antes de que la página cargue";

    auto navegacion = nuevo<ArgsNavegacionFalsos>(std::string(ORIGEN) + "/isla.html");
    v.al_navegar->Invoke(&v, navegacion.Get());
    EXPECT_FALSE(navegacion->cancelada());
    v.cargada();
    EXPECT_EQ(receptor.cargas, (std::vector<CargaPagina>{CargaPagina::Empezada, CargaPagina::Terminada}));
    dar("tres");
    EXPECT_EQ(v.nuevos_pasos(), (std::vector<std::string>{"mensaje uno", "mensaje dos", "mensaje tres"}));
    EXPECT_EQ(hechos, (std::vector<std::string>{"uno", "dos", "tres"}));

    // The page's request, message and navigation away go through the view's own handlers.
    auto pedido = nuevo<ArgsRecursoFalsos>(std::string(ORIGEN) + "/isla.html");
    v.al_pedir->Invoke(&v, pedido.Get());
    ASSERT_TRUE(pedido->respuesta());
    EXPECT_EQ(pedido->respuesta()->bytes(), marco::recursos_app().servir("/isla.html")->bytes);
    auto mensaje = nuevo<ArgsMensajeFalsos>(std::string(ORIGEN) + "/isla.html",
                                            volcar_json(json{{"id", 4}, {"texto", R"({"tipo":"emitir"})"}}));
    v.al_mensaje->Invoke(&v, mensaje.Get());
    ASSERT_EQ(receptor.mensajes.size(), 1u);
    receptor.mensajes[0].respuesta->resolver("null");
    EXPECT_EQ(v.nuevos_pasos(), (std::vector<std::string>{"mensaje " + sobre_respuesta(4, true, "null")}));
    auto fuera = nuevo<ArgsNavegacionFalsos>("https://otro.example/");
    v.al_navegar->Invoke(&v, fuera.Get());
    EXPECT_TRUE(fuera->cancelada());
    // The refused navigation ends as cancelled: the page stays, and no load is reported.
    auto cancelada = nuevo<ArgsCargaFalsos>(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    v.al_cargar->Invoke(&v, cancelada.Get());
    EXPECT_EQ(receptor.cargas.size(), 2u);
    auto fallida = nuevo<ArgsCargaFalsos>(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    v.al_cargar->Invoke(&v, fallida.Get());
    EXPECT_EQ(receptor.cargas.size(), 3u) << "una carga fallida también termina";
    EXPECT_EQ((*vista)->direccion(), std::string(ORIGEN) + "/isla.html");

    RECT area{0, 0, 200, 100};
    (*vista)->ajustar(area);
    ASSERT_TRUE(controlador->area);
    EXPECT_EQ(controlador->area->right, 200);
    (*vista)->mostrar(false);
    EXPECT_EQ(controlador->visible, FALSE);

    auto opaca = f.entorno->completar();
    EXPECT_FALSE(opaca->fondo) << "una ventana que no es transparente deja el fondo del runtime";
    vista->reset();
    EXPECT_TRUE(controlador->cerrado);
    EXPECT_EQ(v.quitados, 7);
}

TEST(VistaWebview2Vista, TrasUnaCaidaRecargaORehaceLaVistaYLoQueLlegaTardeNoSeUsa) {
    Fabrica f;
    VentanaPrueba ventana;
    ReceptorGrabado receptor;
    auto vista = f.vistas->crear(ventana.hwnd(), opciones_de("/index.html", false), receptor);
    ASSERT_TRUE(vista);
    auto controlador = f.entorno->completar();
    auto& v = *controlador->vista.Get();
    v.cargada();
    v.nuevos_pasos();

    // The page's process died: the page loads again, and what is given meanwhile waits for it.
    auto pagina = nuevo<ArgsFalloFalsos>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    v.al_fallar->Invoke(&v, pagina.Get());
    (*vista)->entregar("durante", nullptr);
    EXPECT_EQ(v.nuevos_pasos(), (std::vector<std::string>{"navegar https://sibra.localhost/index.html"}));
    v.cargada();
    EXPECT_EQ(v.nuevos_pasos(), (std::vector<std::string>{"mensaje durante"}));

    // The browser process died: the view is closed and made again in a new environment.
    auto navegador = nuevo<ArgsFalloFalsos>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    v.al_fallar->Invoke(&v, navegador.Get());
    EXPECT_TRUE(controlador->cerrado);
    EXPECT_EQ(f.entornos_pedidos, 2);
    ASSERT_EQ(f.entorno->pedidos.size(), 1u);
    auto nuevo_controlador = f.entorno->completar();
    EXPECT_EQ(nuevo_controlador->vista->nuevos_pasos().back(), "navegar https://sibra.localhost/index.html");

    // A view dropped before its controller arrives leaves that controller unused.
    VentanaPrueba otra;
    auto breve = f.vistas->crear(otra.hwnd(), opciones_de("/rescate.html", false), receptor);
    ASSERT_TRUE(breve);
    breve->reset();
    auto tarde = f.entorno->completar();
    EXPECT_FALSE(tarde->area);
    EXPECT_TRUE(tarde->vista->pasos.empty());
}

}  // namespace
