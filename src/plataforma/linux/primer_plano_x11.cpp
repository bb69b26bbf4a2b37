#include "plataforma/linux/primer_plano_x11.hpp"

#include "plataforma/linux/detalle/errores_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <optional>
#include <string>

namespace {

class PrimerPlanoX11 final : public PrimerPlano {
public:
    ~PrimerPlanoX11() override {
        if (pantalla_) XCloseDisplay(pantalla_);
    }

    DatosPrimerPlano leer() override {
        // The engine and the insertion both ask; the connection serves one at a time.
        std::lock_guard candado(candado_);
        if (!pantalla_) {
            pantalla_ = XOpenDisplay(nullptr);
            if (!pantalla_) return {};
            silenciar_errores_x11(pantalla_);
        }
        const Window ventana = ventana_activa();
        if (ventana == None) return {};
        DatosPrimerPlano datos;
        datos.titulo = titulo(ventana);
        datos.ventana = static_cast<std::uint64_t>(ventana);
        XClassHint clase{};
        if (XGetClassHint(pantalla_, ventana, &clase)) {
            if (clase.res_class) datos.clase = clase.res_class;
            if (clase.res_name) datos.instancia = clase.res_name;
            if (clase.res_class) XFree(clase.res_class);
            if (clase.res_name) XFree(clase.res_name);
        }
        const long pid = pid_de(ventana);
        if (pid > 0) {
            datos.pid = pid;
            datos.ruta = ejecutable(pid);
            datos.propia = pid == static_cast<long>(getpid());
        }
        return datos;
    }

private:
    Atom atomo(const char* nombre) { return XInternAtom(pantalla_, nombre, False); }

    std::optional<unsigned long> cardinal(Window w, const char* nombre, Atom tipo) {
        Atom real = None;
        int formato = 0;
        unsigned long n = 0, resto = 0;
        unsigned char* datos = nullptr;
        if (XGetWindowProperty(pantalla_, w, atomo(nombre), 0, 1, False, tipo, &real, &formato, &n, &resto, &datos) !=
                Success ||
            !datos)
            return std::nullopt;
        std::optional<unsigned long> valor;
        if (formato == 32 && n == 1) valor = *reinterpret_cast<unsigned long*>(datos);  // format 32 comes as long
        XFree(datos);
        return valor;
    }

    Window ventana_activa() {
        const Window raiz = DefaultRootWindow(pantalla_);
        if (cardinal(raiz, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)) {
            // Right after the window manager starts this is 0 while the focus sits on its own window.
            auto activa = cardinal(raiz, "_NET_ACTIVE_WINDOW", XA_WINDOW);
            return activa ? static_cast<Window>(*activa) : None;
        }
        Window foco = None;
        int revertir = 0;
        XGetInputFocus(pantalla_, &foco, &revertir);
        if (foco == None || foco == PointerRoot) return None;
        for (;;) {
            Window r = None, padre = None, *hijos = nullptr;
            unsigned n = 0;
            if (!XQueryTree(pantalla_, foco, &r, &padre, &hijos, &n)) return None;
            if (hijos) XFree(hijos);
            if (padre == r || padre == None) return foco;
            foco = padre;
        }
    }

    std::string titulo(Window w) {
        Atom real = None;
        int formato = 0;
        unsigned long n = 0, resto = 0;
        unsigned char* datos = nullptr;
        if (XGetWindowProperty(pantalla_, w, atomo("_NET_WM_NAME"), 0, 1 << 16, False, atomo("UTF8_STRING"), &real,
                               &formato, &n, &resto, &datos) == Success &&
            datos) {
            std::string t;
            if (formato == 8 && real != None) t.assign(reinterpret_cast<char*>(datos), n);
            XFree(datos);
            if (real != None) return t;
        }
        // WM_NAME is Latin-1 STRING or COMPOUND_TEXT: let Xlib convert it.
        XTextProperty propiedad{};
        if (!XGetWMName(pantalla_, w, &propiedad) || !propiedad.value) return {};
        std::string t;
        char** lista = nullptr;
        int cuantos = 0;
        if (Xutf8TextPropertyToTextList(pantalla_, &propiedad, &lista, &cuantos) >= Success && lista) {
            for (int i = 0; i < cuantos; ++i) t += lista[i];
            XFreeStringList(lista);
        }
        XFree(propiedad.value);
        return t;
    }

    // XRes asks the server which process owns the window's connection (local clients only).
    long pid_de(Window w) {
        long pid = -1;
        int evento = 0, error = 0;
        if (XResQueryExtension(pantalla_, &evento, &error)) {
            XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
            long n = 0;
            XResClientIdValue* valores = nullptr;
            if (XResQueryClientIds(pantalla_, 1, &spec, &n, &valores) == Success) {
                for (long i = 0; i < n; ++i)
                    if (XResGetClientIdType(&valores[i]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&valores[i]);
                XResClientIdsDestroy(n, valores);
            }
        }
        if (pid <= 0)
            if (auto p = cardinal(w, "_NET_WM_PID", XA_CARDINAL)) pid = static_cast<long>(*p);
        return pid;
    }

    static std::string ejecutable(long pid) {
        char ruta[PATH_MAX];
        const std::string enlace = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = readlink(enlace.c_str(), ruta, sizeof ruta);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof ruta) return {};
        return std::string(ruta, static_cast<std::size_t>(n));
    }

    std::mutex candado_;
    Display* pantalla_ = nullptr;
};

}  // namespace

std::unique_ptr<PrimerPlano> crear_primer_plano_x11() { return std::make_unique<PrimerPlanoX11>(); }
