// The whole dictation under wine: sibra.exe (a test build, with the views that load nothing) signed in
// against the test back end on 127.0.0.1, push-to-talk typed on the X display while espeak-ng speaks
// into the virtual microphone, and the answer pasted into a program of its own, with the history row
// written and the user's clipboard given back; then the dictionary key over a selected word; then the
// tray's "Salir", chosen with the mouse, ends it.
#include "apoyo/partes_cuenta.hpp"
#include "apoyo_windows.hpp"
#include "datos/cuenta.hpp"
#include "datos/diccionario.hpp"
#include "datos/historial.hpp"
#include "datos/servicio.hpp"
#include "escritorio/escritorio_prueba.hpp"
#include "plataforma/inspeccion.hpp"
#include "plataforma/instancia.hpp"
#include "plataforma/windows/portapapeles_win32.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A file's last write, in Unix nanoseconds (the clock `date +%s%N` reads on the Linux side).
long long escrito_en_ns(const std::wstring& ruta) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(ruta.c_str(), GetFileExInfoStandard, &a)) return 0;
    const long long t = (static_cast<long long>(a.ftLastWriteTime.dwHighDateTime) << 32) |
                        a.ftLastWriteTime.dwLowDateTime;
    return (t - 116444736000000000LL) * 100;
}

double percentil(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = static_cast<std::size_t>(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5));
    return v[i];
}

TEST(DictadoExe, SosteniendoLaCombinacionElTextoLlegaAlCampoDeOtroProgramaConSuFilaYElPortapapeles) {
    if (!SIBRA_PRUEBAS_PROGRAMA)
        GTEST_SKIP() << "sin -DSIBRA_AJUSTES_DE_PRUEBA=ON el programa no tiene vista de prueba";
    SALTAR_SIN_ESCRITORIO();
    if (GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0) == 0) GTEST_SKIP() << "sin servidor de sonido";
    const char* url = std::getenv("SIBRA_SERVICIO_PRUEBAS");
    const char* clave = std::getenv("SIBRA_SERVICIO_PRUEBAS_CLAVE");
    const char* usuario = std::getenv("SIBRA_SERVICIO_PRUEBAS_USUARIO");
    if (!url || !clave || !usuario) GTEST_SKIP() << "sin SIBRA_SERVICIO_PRUEBAS*: corre desde scripts/carril-windows";
    const std::string cuenta = usuario;
    const std::string correo = cuenta.substr(0, cuenta.find(':'));
    const std::string contrasena = cuenta.substr(cuenta.find(':') + 1);
    // How many dictations to time; more give a steadier figure.
    const char* veces_texto = std::getenv("SIBRA_DICTADOS_WINE");
    const int veces = std::max(1, veces_texto ? std::atoi(veces_texto) : 3);

    CarpetaJose perfil;
    const fs::path appdata = perfil.raiz() / "AppData" / "Roaming";
    const fs::path carpeta = appdata / "app.telmora.escritorio";
    fs::create_directories(carpeta);
    std::ofstream(carpeta / "saludado");  // no greeting: it would hold the floating window
    std::ofstream(carpeta / "preferencias.json") << "{}";
    const std::string sitio = std::string(url) + "/";
    Variable v_appdata(L"APPDATA", appdata.c_str());
    Variable v_vista(L"SIBRA_VISTA_PRUEBA", L"1");
    Variable v_control(L"SIBRA_CONTROL_PRUEBAS", L"1");
    Variable v_url(L"SIBRA_URL_SERVICIO", fs::path(url).c_str());
    Variable v_clave(L"SIBRA_CLAVE_ANONIMA", fs::path(clave).c_str());
    Variable v_sitio(L"SIBRA_SITIO_WEB", fs::path(sitio).c_str());
    fijar_servicio({url, clave, std::string(url) + "/"});

    // Signed in as the user would be: the session stored where the program finds it.
    PartesCuenta partes;
    (void)partes.credenciales->borrar("refresh_token");
    {
        Sesion sesion(partes.entorno());
        auto r = comando::entrar(sesion, correo, contrasena);
        ASSERT_TRUE(r.ok()) << r.error();
    }

    VentanaOtroProceso destino;
    ASSERT_TRUE(destino.lista());
    auto portapapeles = crear_portapapeles_win32();
    ASSERT_TRUE(portapapeles);

    const fs::path salida = perfil.raiz() / "salida.txt";
    Hijo sibra(SIBRA_EJECUTABLE, entre_comillas(SIBRA_EJECUTABLE), salida);
    ASSERT_TRUE(sibra.empezado());
    const fs::path bitacora = carpeta / "bitacora.log";
    // The engine's first line comes after the hook is in: from then on the keys are seen.
    ASSERT_TRUE(esperar_hasta(
        [&] { return leer_todo(bitacora).find("[motor] WebView2 al arrancar") != std::string::npos; }, 60000))
        << leer_todo(bitacora) << leer_todo(salida);

    const std::string voz = nombre_temporal("voz.wav");
    const std::string soltado = nombre_temporal("soltado");
    const std::wstring voz_z = ruta_z(voz), soltado_z = ruta_z(soltado);
    ASSERT_TRUE(correr_en_linux("espeak-ng -v es -w " + voz + ".tmp 'hola, esto es una prueba de dictado'; mv " + voz +
                                ".tmp " + voz));
    ASSERT_TRUE(esperar_hasta([&] { return tamano_archivo(voz_z) > 0; }, 20000));

    const std::string esperado = "Hola, mundo.";
    std::vector<double> latencias;
    for (int i = 0; i < veces; ++i) {
        SCOPED_TRACE(i);
        destino.poner_texto(Destino::Edicion, L"");
        ASSERT_TRUE(destino.traer_al_frente(Destino::Edicion));
        ASSERT_TRUE(esperar_hasta([&] { return destino.texto(Destino::Edicion).empty(); }));
        ASSERT_TRUE((*portapapeles)->escribir("lo que había antes ñ"));
        const std::size_t desde = leer_todo(bitacora).size();

        // Typed keys go to the X window with the focus, which must be the target's.
        DeleteFileW(soltado_z.c_str());
        ASSERT_TRUE(
            correr_en_linux("timeout 5 xdotool search --name '^Ventana de otro proceso' windowactivate --sync; "
                            "xdotool keydown Control_L keydown Alt_L"));
        ASSERT_TRUE(esperar_hasta(
            [&] { return leer_todo(bitacora).find("-> Empezar(Sosteniendo)", desde) != std::string::npos; }, 10000))
            << leer_todo(bitacora).substr(desde);
        // The speech goes in whole, then the keys come up and the moment is written down.
        ASSERT_TRUE(correr_en_linux("paplay -d micfeed " + voz +
                                    "; xdotool keyup Alt_L keyup Control_L; "
                                    "date +%s%N > " +
                                    soltado + ".tmp; mv " + soltado + ".tmp " + soltado));
        ASSERT_TRUE(esperar_hasta([&] { return tamano_archivo(soltado_z) > 0; }, 30000));
        const long long suelta_ns = std::atoll(leer_archivo(soltado_z).c_str());

        const std::wstring esperado_ancho = L"Hola, mundo.";
        EXPECT_TRUE(esperar_hasta([&] { return destino.texto(Destino::Edicion) == esperado_ancho; }, 30000))
            << leer_todo(bitacora).substr(desde);
        latencias.push_back(static_cast<double>(escrito_en_ns(destino.archivo(Destino::Edicion)) - suelta_ns) / 1e6);
        // The check reads the field in the other program and finds the text; the user's clipboard
        // comes back; the history holds the row. The field is left alone until the check is done.
        EXPECT_TRUE(esperar_hasta(
            [&] {
                const std::string b = leer_todo(bitacora);
                return b.find("[bandeja] refresco en", desde) != std::string::npos &&
                       b.find("[verifica] campo", desde) != std::string::npos;
            },
            20000))
            << leer_todo(bitacora).substr(desde);
        const std::string b = leer_todo(bitacora).substr(desde);
        EXPECT_NE(b.find("[verifica] campo 9 chars, pegado presente"), std::string::npos) << b;
        EXPECT_EQ(b.find("sin donde pegar"), std::string::npos) << b;
        EXPECT_TRUE(esperar_hasta(
            [&] {
                auto t = (*portapapeles)->leer();
                return t && *t == "lo que había antes ñ";
            },
            5000));
        auto base = abrir_historial();
        ASSERT_TRUE(base.ok()) << base.error();
        auto filas = ultimos_dictados(base.valor(), 1);
        ASSERT_TRUE(filas.ok()) << filas.error();
        ASSERT_EQ(filas.valor().size(), 1u);
        EXPECT_EQ(filas.valor().front().texto, esperado);
    }
    if (!latencias.empty())
        std::printf(
            "[medida] soltar -> texto en el campo bajo wine: p50 %.0f ms, p99 %.0f ms, máx %.0f ms (%zu dictados)\n",
            percentil(latencias, 0.5), percentil(latencias, 0.99),
            *std::max_element(latencias.begin(), latencias.end()), latencias.size());

    // Ctrl+Alt+D over a word selected in the other program: the word goes into the dictionary and the
    // user's clipboard is back.
    {
        SCOPED_TRACE("diccionario");
        destino.poner_texto(Destino::Edicion, L"palabra ñandú");
        ASSERT_TRUE(destino.traer_al_frente(Destino::Edicion));
        DWORD_PTR r = 0;
        SendMessageTimeoutW(destino.control(Destino::Edicion), EM_SETSEL, 8, -1, SMTO_ABORTIFHUNG, 5000, &r);
        ASSERT_TRUE((*portapapeles)->escribir("lo que había antes ñ"));
        const std::size_t desde = leer_todo(bitacora).size();
        ASSERT_TRUE(
            correr_en_linux("timeout 5 xdotool search --name '^Ventana de otro proceso' windowactivate --sync; "
                            "xdotool keydown Control_L keydown Alt_L key d keyup Alt_L keyup Control_L"));
        EXPECT_TRUE(esperar_hasta(
            [&] {
                return leer_todo(bitacora).find("[diccionario] seleccion de 5 chars -> Some(Ok(true))", desde) !=
                       std::string::npos;
            },
            15000))
            << leer_todo(bitacora).substr(desde);
        auto base = abrir_historial();
        ASSERT_TRUE(base.ok()) << base.error();
        auto palabras = listar_palabras(base.valor());
        ASSERT_TRUE(palabras.ok()) << palabras.error();
        EXPECT_NE(std::find(palabras.valor().begin(), palabras.valor().end(), "ñandú"), palabras.valor().end());
        EXPECT_TRUE(esperar_hasta(
            [&] {
                auto t = (*portapapeles)->leer();
                return t && *t == "lo que había antes ñ";
            },
            5000));
        EXPECT_EQ(destino.texto(Destino::Edicion), L"palabra ñandú");
    }

    // The tray's "Salir", chosen with the mouse: a right click on the docked icon, then a click on the
    // menu's last item, ends the program cleanly.
    bool hay_trayer = true;
    const std::optional<Acople> icono = esperar_acople_en_trayer(&hay_trayer);
    if (hay_trayer) {
        ASSERT_TRUE(icono) << "el icono de la bandeja no se acopló";
        ASSERT_TRUE(correr_en_linux("xdotool mousemove " + std::to_string(icono->x + icono->ancho / 2) + " " +
                                    std::to_string(icono->y + icono->alto / 2) + " sleep 0.2 click 3"));
        HWND menu = nullptr;
        ASSERT_TRUE(
            esperar_hasta([&] { return (menu = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(menu); }, 10000))
            << "el menú de la bandeja no se abrió";
        RECT r{};
        ASSERT_TRUE(GetWindowRect(menu, &r));
        ASSERT_TRUE(correr_en_linux("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
                                    std::to_string(r.bottom - 10) + " sleep 0.2 click 1"));
    } else {
        auto salir = pedir_a_instancia("menu salir");
        EXPECT_TRUE(salir.ok()) << salir.error();
    }
    EXPECT_EQ(sibra.esperar(30000), 0u) << leer_todo(salida) << leer_todo(bitacora);
    (void)partes.credenciales->borrar("refresh_token");
    DeleteFileW(voz_z.c_str());
    DeleteFileW(soltado_z.c_str());
}

}  // namespace
