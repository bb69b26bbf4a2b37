// The WebView2 view's handlers, driven with objects of our own that implement the SDK's interfaces
// (wine has no runtime), and the factory's start-up failure with the real loader and without one.
#include "plataforma/windows/vista_webview2.hpp"

#include "escritorio/escritorio_prueba.hpp"
#include "falsos_composicion.hpp"
#include "falsos_webview2.hpp"
#include "marco/configuracion.hpp"
#include "marco/recursos.hpp"
#include "motor/ventanas.hpp"
#include "plataforma/inspeccion.hpp"
#include "plataforma/windows/cargador_webview2.hpp"
#include "plataforma/windows/detalle/ventana_win32.hpp"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

using namespace webview2;
using namespace falsos_webview2;
using falsos_composicion::DispositivoFalso;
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
    } tipos[] = {
        {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"}, {".ttf", "font/ttf"}};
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
    const std::string hostil =
        R"({"tipo":"invocar","comando":"historial_buscar","args":{"q":"</script><img src=x onerror=alert(1)>\"'` )"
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

// The views of one factory over a fake environment, made when the first view asks for it, and fake
// DirectComposition devices, one per view hosted on a visual.
struct Fabrica {
    ComPtr<EntornoFalso> entorno = nuevo<EntornoFalso>();
    int entornos_pedidos = 0;
    std::vector<ComPtr<DispositivoFalso>> dispositivos;
    std::unique_ptr<FabricaVistas> vistas = fabrica_con_entorno(
        [this](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* hecho) {
            ++entornos_pedidos;
            return hecho->Invoke(S_OK, entorno.Get());
        },
        [this](IDCompositionDevice** d) {
            ComPtr<DispositivoFalso> nuevo;
            nuevo.Attach(new DispositivoFalso);
            dispositivos.push_back(nuevo);
            *d = nuevo.Detach();
            return S_OK;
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
    auto dar = [&](const std::string& m) {
        (*vista)->entregar(m, [&, m](bool bien) { hechos.push_back(m + (bien ? "" : "!")); });
    };
    dar("uno");
    dar("dos");
    (*vista)->mostrar(true);
    (*vista)->enfocar();
    auto controlador = f.entorno->completar();
    auto& v = *controlador->vista.Get();
    EXPECT_EQ(v.ajustes->puestos, (std::map<std::string, BOOL>{{"herramientas", FALSE},
                                                               {"menu", FALSE},
                                                               {"estado", FALSE},
                                                               {"zoom", FALSE},
                                                               {"objetos", FALSE},
                                                               {"teclas", FALSE},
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
    (*vista)->ajustar(area, 1.0);
    ASSERT_TRUE(controlador->area);
    EXPECT_EQ(controlador->area->right, 200);
    EXPECT_FALSE(controlador->escala) << "la ventana principal deja la escala al runtime";
    EXPECT_TRUE(f.entorno->pedidos_compuestos.empty()) << "la ventana principal se aloja con ventana propia";
    EXPECT_TRUE(f.dispositivos.empty());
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

    // A view dropped before its controller arrives leaves that controller unused, and closed.
    VentanaPrueba otra;
    auto breve = f.vistas->crear(otra.hwnd(), opciones_de("/rescate.html", false), receptor);
    ASSERT_TRUE(breve);
    breve->reset();
    auto tarde = f.entorno->completar();
    EXPECT_FALSE(tarde->area);
    EXPECT_TRUE(tarde->vista->pasos.empty());
    EXPECT_TRUE(tarde->cerrado);
}

// A controller that comes without its page is closed, not left in the window.
class ControladorSinVista final : public FalsoICoreWebView2Controller3 {
public:
    bool cerrado = false;
    HRESULT STDMETHODCALLTYPE Close() override { return cerrado = true, S_OK; }
};

TEST(VistaWebview2Vista, UnControladorSinPaginaSeCierra) {
    Fabrica f;
    VentanaPrueba ventana;
    ReceptorGrabado receptor;
    auto vista = f.vistas->crear(ventana.hwnd(), opciones_de("/index.html", false), receptor);
    ASSERT_TRUE(vista);
    auto controlador = nuevo<ControladorSinVista>();
    f.entorno->pedidos.front().hecho->Invoke(S_OK, controlador.Get());
    EXPECT_TRUE(controlador->cerrado);
    (*vista)->entregar("nada", nullptr);
    vista->reset();
}

TEST(VistaWebview2Fabrica, SusDatosVanALaCarpetaLocalDelUsuario) {
    PWSTR local = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)));
    const fs::path esperada = fs::path(local) / L"app.telmora.escritorio";
    CoTaskMemFree(local);
    EXPECT_EQ(carpeta_datos_webview2(), esperada);
}

// The pop-up `cual` as the engine builds it, on the views of `f`.
Resultado<std::unique_ptr<VentanaNativa>> emergente(Fabrica& f, Emergente cual, ReceptorVentana& receptor) {
    const marco::DefinicionVentana d = definicion_emergente(cual);
    OpcionesVentana o;
    o.etiqueta = d.etiqueta;
    o.titulo = d.titulo;
    o.direccion = std::string(ORIGEN) + d.pagina;
    o.ancho = d.ancho;
    o.alto = d.alto;
    o.visible = d.visible;
    o.decorada = d.decorada;
    o.transparente = d.transparente;
    o.siempre_encima = d.siempre_encima;
    o.enfocable = d.enfocable;
    o.redimensionable = d.redimensionable;
    o.en_barra_tareas = d.en_barra_tareas;
    return detalle::crear_ventana_win32(*f.vistas, o, receptor);
}

TEST(VistaWebview2Emergente, SeDibujaPorComposicionSobreSuVisualSinCapasYTransparente) {
    Fabrica f;
    ReceptorGrabado receptor;
    auto isla = emergente(f, Emergente::Isla, receptor);
    ASSERT_TRUE(isla) << isla.error();
    HWND v = reinterpret_cast<HWND>(inspeccionar(**isla)->identificador());
    const LONG_PTR extendido = GetWindowLongPtrW(v, GWL_EXSTYLE);
    for (LONG_PTR bit : {LONG_PTR{WS_EX_NOACTIVATE}, LONG_PTR{WS_EX_TOPMOST}, LONG_PTR{WS_EX_TOOLWINDOW},
                         LONG_PTR{WS_EX_NOREDIRECTIONBITMAP}})
        EXPECT_EQ(extendido & bit, bit) << std::hex << extendido;
    EXPECT_EQ(extendido & (WS_EX_LAYERED | WS_EX_APPWINDOW), 0) << std::hex << extendido;

    // The window's composition tree: one target on it, above its (absent) GDI content, with a root visual.
    ASSERT_EQ(f.dispositivos.size(), 1u);
    auto& dispositivo = *f.dispositivos[0].Get();
    ASSERT_EQ(dispositivo.destinos.size(), 1u);
    ASSERT_EQ(dispositivo.visuales.size(), 1u);
    EXPECT_EQ(dispositivo.destinos[0]->ventana, v);
    EXPECT_EQ(dispositivo.destinos[0]->encima, TRUE);
    EXPECT_EQ(dispositivo.destinos[0]->raiz, dispositivo.visuales[0].Get());
    EXPECT_TRUE(f.entorno->pedidos.empty()) << "ningún controlador con ventana propia";
    ASSERT_EQ(f.entorno->pedidos_compuestos.size(), 1u);
    EXPECT_EQ(f.entorno->pedidos_compuestos[0].ventana, v);

    auto compuesto = f.entorno->completar_compuesto();
    auto& c = *compuesto->controlador.Get();
    // The view fills that visual, and the device commits it.
    ComPtr<IUnknown> visual;
    dispositivo.visuales[0].As(&visual);
    EXPECT_EQ(compuesto->raiz.Get(), visual.Get());
    EXPECT_GE(dispositivo.confirmaciones, 1);
    ASSERT_TRUE(c.fondo);
    EXPECT_EQ((std::array<int, 4>{c.fondo->A, c.fondo->R, c.fondo->G, c.fondo->B}), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(c.enfoques, 0);
    EXPECT_EQ(GetWindow(v, GW_CHILD), nullptr);
    EXPECT_EQ(c.vista->nuevos_pasos().back(), "navegar https://sibra.localhost/isla.html");

    // Bounds in physical pixels of the window's client area, at the monitor's scale, which the window
    // gives rather than the runtime.
    const double s = escala_esperada();
    ASSERT_TRUE(c.area && c.escala);
    const auto d = definicion_emergente(Emergente::Isla);
    EXPECT_EQ(c.area->right - c.area->left, std::lround(d.ancho * s));
    EXPECT_EQ(c.area->bottom - c.area->top, std::lround(d.alto * s));
    EXPECT_EQ(*c.escala, s);
    EXPECT_EQ(c.sigue_al_monitor, FALSE);
    SetWindowPos(v, nullptr, 0, 0, 500, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(c.area->right - c.area->left, 500);
    EXPECT_EQ(c.area->bottom - c.area->top, 200);

    // Hidden and shown as the window is; closed with it, its visual let go.
    (*isla)->mostrar();
    EXPECT_EQ(c.visible, TRUE);
    (*isla)->ocultar();
    EXPECT_EQ(c.visible, FALSE);
    isla->reset();
    EXPECT_TRUE(c.cerrado);
    EXPECT_FALSE(compuesto->raiz);
    EXPECT_EQ(compuesto->raices, 2);
    EXPECT_FALSE(compuesto->al_cambiar_cursor);
}

// The same at scale 1.25 (120 DPI): the view is as many physical pixels as the window, drawn at its scale.
TEST(VistaWebview2Emergente, SuVistaSigueLaEscalaDelMonitor) {
    if (escala_esperada() != 1.0) GTEST_SKIP() << "ya corre a otra escala";
    std::pair<std::string, DWORD> hija;
    {
        PuntosPorPulgada ppp(120);
        ASSERT_TRUE(ppp.hecho());
        hija = correr_esta_prueba(L"VistaWebview2Emergente.SeDibujaPorComposicionSobreSuVisualSinCapasYTransparente",
                                  L"SIBRA_ESCALA_ESPERADA=1.25");
    }
    EXPECT_EQ(hija.second, 0u) << hija.first;
    EXPECT_NE(hija.first.find("[  PASSED  ] 1 test"), std::string::npos) << hija.first;
}

TEST(VistaWebview2Emergente, CadaMensajeDelRatonLlegaALaVistaComoSuEntradaYElCursorEsElSuyo) {
    Fabrica f;
    ReceptorGrabado receptor;
    auto isla = emergente(f, Emergente::Isla, receptor);
    ASSERT_TRUE(isla) << isla.error();
    HWND v = reinterpret_cast<HWND>(inspeccionar(**isla)->identificador());
    auto compuesto = f.entorno->completar_compuesto();
    EXPECT_EQ(SendMessageW(v, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(v), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              MA_NOACTIVATE);

    // The wheels' points come in screen coordinates; the others in the client area's.
    POINT pantalla{40, 50};
    ClientToScreen(v, &pantalla);
    using E = ControladorCompuestoFalso::Entrada;
    const struct {
        const char* caso;
        UINT mensaje;
        WPARAM wp;
        LPARAM lp;
        E esperada;
    } casos[] = {
        // clang-format off
        {"mover", WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(10, 20),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_SHIFT, 0, {10, 20}}},
        {"izquierdo abajo", WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(300, 45),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOWN,
          static_cast<COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS>(COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_LEFT_BUTTON |
                                                             COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_CONTROL),
          0, {300, 45}}},
        {"izquierdo arriba", WM_LBUTTONUP, 0, MAKELPARAM(301, 46),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_UP, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0, {301, 46}}},
        {"doble clic", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 6),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOUBLE_CLICK, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_LEFT_BUTTON, 0, {5, 6}}},
        {"derecho abajo", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(7, 8),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_RIGHT_BUTTON_DOWN, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_RIGHT_BUTTON, 0, {7, 8}}},
        {"derecho arriba", WM_RBUTTONUP, 0, MAKELPARAM(7, 8),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_RIGHT_BUTTON_UP, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0, {7, 8}}},
        {"rueda atrás", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(pantalla.x, pantalla.y),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_WHEEL, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE,
          static_cast<UINT32>(-WHEEL_DELTA), {40, 50}}},
        {"rueda de lado", WM_MOUSEHWHEEL, MAKEWPARAM(MK_SHIFT, 2 * WHEEL_DELTA), MAKELPARAM(pantalla.x, pantalla.y),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_HORIZONTAL_WHEEL, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_SHIFT, 2 * WHEEL_DELTA,
          {40, 50}}},
        {"botón X", WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON2, XBUTTON2), MAKELPARAM(1, 2),
         {COREWEBVIEW2_MOUSE_EVENT_KIND_X_BUTTON_DOWN, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_X_BUTTON2, XBUTTON2, {1, 2}}},
        {"salir", WM_MOUSELEAVE, 0, 0,
         // clang-format on
         {COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE, 0, {0, 0}}},
    };
    for (const auto& caso : casos) {
        compuesto->entradas.clear();
        SendMessageW(v, caso.mensaje, caso.wp, caso.lp);
        ASSERT_EQ(compuesto->entradas.size(), 1u) << caso.caso;
        const E& e = compuesto->entradas[0];
        EXPECT_EQ(e.tipo, caso.esperada.tipo) << caso.caso;
        EXPECT_EQ(e.teclas, caso.esperada.teclas) << caso.caso;
        EXPECT_EQ(e.datos, caso.esperada.datos) << caso.caso;
        EXPECT_EQ(e.punto.x, caso.esperada.punto.x) << caso.caso;
        EXPECT_EQ(e.punto.y, caso.esperada.punto.y) << caso.caso;
        // A press holds the mouse until its release, as a page of its own window would.
        const bool abajo = caso.mensaje == WM_LBUTTONDOWN || caso.mensaje == WM_RBUTTONDOWN ||
                           caso.mensaje == WM_XBUTTONDOWN;
        EXPECT_EQ(GetCapture() == v, abajo) << caso.caso;
        if (caso.mensaje == WM_XBUTTONDOWN) ReleaseCapture();
    }
    // Other messages are not the view's.
    compuesto->entradas.clear();
    SendMessageW(v, WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(compuesto->entradas.empty());

    // The cursor over the client area is the one the page asks for; until it asks, the class's.
    SetCursor(nullptr);
    SendMessageW(v, WM_SETCURSOR, reinterpret_cast<WPARAM>(v), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    compuesto->cursor = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_TRUE(compuesto->al_cambiar_cursor);
    compuesto->al_cambiar_cursor->Invoke(compuesto.Get(), nullptr);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(SendMessageW(v, WM_SETCURSOR, reinterpret_cast<WPARAM>(v), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

}  // namespace
