#include "e2e/accesible_e2e.hpp"

#include "e2e/escritorio_e2e.hpp"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

bool Elemento::en(const std::string& id_ancestro) const {
    return std::find(dentro_de.begin(), dentro_de.end(), id_ancestro) != dentro_de.end();
}

namespace {

struct Objeto {
    std::string bus;
    std::string ruta;
};

// One object of the tree while it is read: the replies of its calls, then what they said.
struct Nodo {
    Objeto o;
    std::vector<int> lugar;  // child indices from the program's root: the order of the tree
    std::vector<std::string> ancestros;
    GVariant *rol = nullptr, *nombre = nullptr, *atributos = nullptr, *estados = nullptr, *interfaces = nullptr,
             *hijos = nullptr, *extension = nullptr, *texto = nullptr, *cuantos = nullptr;
    std::vector<GVariant*> por_indice;
    Elemento el;
    bool visible = false, componente = false, con_texto = false;
    std::vector<Objeto> lista_hijos;

    ~Nodo() {
        for (GVariant* v : {rol, nombre, atributos, estados, interfaces, hijos, extension, texto, cuantos})
            if (v) g_variant_unref(v);
        for (GVariant* v : por_indice)
            if (v) g_variant_unref(v);
    }
};

// The AT-SPI objects spoken to over D-Bus directly, from one thread of its own with its own main context.
// (libatspi's dispatch runs its event handlers inside a pending call, which then deadlock on the
// connection.) The calls for a whole level of the tree go out at once: a page busy drawing every frame
// answers between frames, so one call after another would take seconds.
class HiloAtspi {
public:
    HiloAtspi() {
        std::thread([this] { bucle(); }).detach();
    }

    std::vector<Elemento> elementos(int pid) {
        auto tarea = std::make_shared<std::packaged_task<std::vector<Elemento>()>>(
            [this, pid] { return recorrer(pid); });
        auto futuro = tarea->get_future();
        {
            std::lock_guard<std::mutex> g(m_);
            cola_.push_back([tarea] { (*tarea)(); });
        }
        cv_.notify_one();
        return futuro.get();
    }

private:
    static constexpr int PLAZO_LLAMADA_MS = 3000;  // a busy program must not stall a test for 25 s

    void bucle() {
        contexto_ = g_main_context_new();
        g_main_context_push_thread_default(contexto_);
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [this] { return !cola_.empty(); });
                f = std::move(cola_.front());
                cola_.pop_front();
            }
            try {
                f();
            } catch (...) {
            }
        }
    }

    // The accessibility bus, found through the session bus; made again after a failure.
    GDBusConnection* bus() {
        if (bus_ && !g_dbus_connection_is_closed(bus_)) return bus_;
        if (bus_) g_object_unref(bus_);
        bus_ = nullptr;
        GDBusConnection* sesion = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!sesion) return nullptr;
        GVariant* r = g_dbus_connection_call_sync(sesion, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                  nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  nullptr);
        g_object_unref(sesion);
        if (!r) return nullptr;
        const char* direccion = nullptr;
        g_variant_get(r, "(&s)", &direccion);
        if (direccion && *direccion)
            bus_ = g_dbus_connection_new_for_address_sync(
                direccion,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
        g_variant_unref(r);
        return bus_;
    }

    struct Pendiente {
        GVariant** destino;
        int* pendientes;
    };

    static void al_responder(GObject* fuente, GAsyncResult* resultado, gpointer datos) {
        auto* p = static_cast<Pendiente*>(datos);
        *p->destino = g_dbus_connection_call_finish(G_DBUS_CONNECTION(fuente), resultado, nullptr);
        --*p->pendientes;
        delete p;
    }

    // Sends a call whose reply lands in `destino` (nullptr on failure) once esperar() has run.
    void pedir(GDBusConnection* b, const Objeto& o, const char* interfaz, const char* metodo, GVariant* args,
               const char* tipo, GVariant** destino) {
        ++pendientes_;
        g_dbus_connection_call(b, o.bus.c_str(), o.ruta.c_str(), interfaz, metodo, args, G_VARIANT_TYPE(tipo),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, PLAZO_LLAMADA_MS, nullptr, al_responder,
                               new Pendiente{destino, &pendientes_});
    }

    void pedir_propiedad(GDBusConnection* b, const Objeto& o, const char* propiedad, GVariant** destino) {
        pedir(b, o, "org.freedesktop.DBus.Properties", "Get",
              g_variant_new("(ss)", ATSPI_DBUS_INTERFACE_ACCESSIBLE, propiedad), "(v)", destino);
    }

    void esperar() {
        while (pendientes_ > 0) g_main_context_iteration(contexto_, TRUE);
    }

    static std::string tomar(gchar* s) {
        std::string r = s ? s : "";
        g_free(s);
        return r;
    }

    static std::string cadena_propiedad(GVariant* r) {
        if (!r) return "";
        GVariant* v = nullptr;
        g_variant_get(r, "(v)", &v);
        std::string s = v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "";
        if (v) g_variant_unref(v);
        return s;
    }

    static void leer_objeto(GVariant* par, std::vector<Objeto>& v) {
        const char* bus = nullptr;
        const char* ruta = nullptr;
        g_variant_get(par, "(&s&o)", &bus, &ruta);
        v.push_back({bus, ruta});
    }

    static bool tiene(const std::vector<std::uint32_t>& estados, int estado) {
        const auto palabra = static_cast<std::size_t>(estado) / 32;
        return palabra < estados.size() && ((estados[palabra] >> (estado % 32)) & 1u);
    }

    // What the first round of calls said about a node.
    static void leer_primera(Nodo& n) {
        if (n.rol) {
            guint32 rol = 0;
            g_variant_get(n.rol, "(u)", &rol);
            n.el.rol = tomar(atspi_role_get_name(static_cast<AtspiRole>(rol)));  // a table, no bus call
        }
        n.el.nombre = cadena_propiedad(n.nombre);
        if (n.atributos) {
            GVariant* mapa = g_variant_get_child_value(n.atributos, 0);
            const char* id = nullptr;
            if (g_variant_lookup(mapa, "id", "&s", &id) && id) n.el.id = id;
            g_variant_unref(mapa);
        }
        std::vector<std::uint32_t> estados;
        if (n.estados) {
            GVariantIter* it = nullptr;
            g_variant_get(n.estados, "(au)", &it);
            std::uint32_t x = 0;
            while (g_variant_iter_loop(it, "u", &x)) estados.push_back(x);
            g_variant_iter_free(it);
        }
        n.visible = tiene(estados, ATSPI_STATE_SHOWING);
        n.el.enfocado = tiene(estados, ATSPI_STATE_FOCUSED);
        n.el.activo = tiene(estados, ATSPI_STATE_ENABLED) || tiene(estados, ATSPI_STATE_SENSITIVE);
        if (n.interfaces) {
            GVariantIter* it = nullptr;
            g_variant_get(n.interfaces, "(as)", &it);
            const char* i = nullptr;
            while (g_variant_iter_loop(it, "&s", &i)) {
                n.componente = n.componente || std::string(i) == ATSPI_DBUS_INTERFACE_COMPONENT;
                n.con_texto = n.con_texto || std::string(i) == ATSPI_DBUS_INTERFACE_TEXT;
            }
            g_variant_iter_free(it);
        }
        if (n.hijos) {
            GVariant* lista = g_variant_get_child_value(n.hijos, 0);
            for (gsize i = 0; i < g_variant_n_children(lista); ++i) {
                GVariant* par = g_variant_get_child_value(lista, i);
                leer_objeto(par, n.lista_hijos);
                g_variant_unref(par);
            }
            g_variant_unref(lista);
        }
    }

    std::vector<Elemento> recorrer(int pid) {
        GDBusConnection* b = bus();
        if (!b) return {};
        std::vector<std::unique_ptr<Nodo>> nivel, hechos;
        {
            const Objeto escritorio{ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT};
            GVariant* r = nullptr;
            pedir(b, escritorio, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren", nullptr, "(a(so))", &r);
            esperar();
            if (!r) return {};
            std::vector<Objeto> apps;
            GVariant* lista = g_variant_get_child_value(r, 0);
            for (gsize i = 0; i < g_variant_n_children(lista); ++i) {
                GVariant* par = g_variant_get_child_value(lista, i);
                leer_objeto(par, apps);
                g_variant_unref(par);
            }
            g_variant_unref(lista);
            g_variant_unref(r);
            std::vector<GVariant*> pids(apps.size(), nullptr);
            const Objeto dbus{"org.freedesktop.DBus", "/org/freedesktop/DBus"};
            for (std::size_t i = 0; i < apps.size(); ++i)
                if (!apps[i].bus.empty())
                    pedir(b, dbus, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                          g_variant_new("(s)", apps[i].bus.c_str()), "(u)", &pids[i]);
            esperar();
            for (std::size_t i = 0; i < apps.size(); ++i) {
                if (!pids[i]) continue;
                guint32 suyo = 0;
                g_variant_get(pids[i], "(u)", &suyo);
                g_variant_unref(pids[i]);
                if (static_cast<int>(suyo) != pid) continue;
                auto n = std::make_unique<Nodo>();
                n->o = apps[i];
                n->lugar = {static_cast<int>(i)};
                nivel.push_back(std::move(n));
            }
        }
        const std::string bus_programa = nivel.empty() ? "" : nivel.front()->o.bus;
        for (int profundidad = 0; !nivel.empty() && profundidad < 80; ++profundidad) {
            for (auto& n : nivel) {
                const char* A = ATSPI_DBUS_INTERFACE_ACCESSIBLE;
                pedir(b, n->o, A, "GetRole", nullptr, "(u)", &n->rol);
                pedir_propiedad(b, n->o, "Name", &n->nombre);
                pedir(b, n->o, A, "GetAttributes", nullptr, "(a{ss})", &n->atributos);
                pedir(b, n->o, A, "GetState", nullptr, "(au)", &n->estados);
                pedir(b, n->o, A, "GetInterfaces", nullptr, "(as)", &n->interfaces);
                pedir(b, n->o, A, "GetChildren", nullptr, "(a(so))", &n->hijos);
            }
            esperar();
            for (auto& n : nivel) {
                leer_primera(*n);
                if (n->visible && n->componente)
                    pedir(b, n->o, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents",
                          g_variant_new("(u)", static_cast<guint32>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))",
                          &n->extension);
                if (n->visible && n->con_texto)
                    pedir(b, n->o, ATSPI_DBUS_INTERFACE_TEXT, "GetText", g_variant_new("(ii)", 0, -1), "(s)",
                          &n->texto);
                // A web view's socket lists no children; the page's root is only handed out by index.
                if (n->lista_hijos.empty() && n->o.bus == bus_programa)
                    pedir_propiedad(b, n->o, "ChildCount", &n->cuantos);
            }
            esperar();
            for (auto& n : nivel) {
                if (!n->cuantos) continue;
                GVariant* v = nullptr;
                g_variant_get(n->cuantos, "(v)", &v);
                const gint32 k = v && g_variant_is_of_type(v, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(v) : 0;
                if (v) g_variant_unref(v);
                n->por_indice.assign(static_cast<std::size_t>(std::clamp(k, 0, 1000)), nullptr);
                for (std::size_t i = 0; i < n->por_indice.size(); ++i)
                    pedir(b, n->o, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildAtIndex",
                          g_variant_new("(i)", static_cast<gint32>(i)), "((so))", &n->por_indice[i]);
            }
            esperar();
            std::vector<std::unique_ptr<Nodo>> siguiente;
            for (auto& n : nivel) {
                if (n->extension)
                    g_variant_get(n->extension, "((iiii))", &n->el.x, &n->el.y, &n->el.ancho, &n->el.alto);
                if (n->texto) {
                    const char* t = nullptr;
                    g_variant_get(n->texto, "(&s)", &t);
                    n->el.texto = t ? t : "";
                }
                for (GVariant* h : n->por_indice) {
                    if (!h) continue;
                    GVariant* par = g_variant_get_child_value(h, 0);
                    leer_objeto(par, n->lista_hijos);
                    g_variant_unref(par);
                }
                n->el.dentro_de.assign(n->ancestros.rbegin(), n->ancestros.rend());
                for (std::size_t i = 0; i < n->lista_hijos.size() && i < 1000; ++i) {
                    auto h = std::make_unique<Nodo>();
                    h->o = n->lista_hijos[i];
                    h->lugar = n->lugar;
                    h->lugar.push_back(static_cast<int>(i));
                    h->ancestros = n->ancestros;
                    h->ancestros.push_back(n->el.id);
                    siguiente.push_back(std::move(h));
                }
                if (n->visible) hechos.push_back(std::move(n));
            }
            nivel = std::move(siguiente);
        }
        std::sort(hechos.begin(), hechos.end(), [](const auto& a, const auto& b) { return a->lugar < b->lugar; });
        std::vector<Elemento> salida;
        for (auto& n : hechos) salida.push_back(std::move(n->el));
        return salida;
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> cola_;
    GMainContext* contexto_ = nullptr;  // worker thread only, from here on
    GDBusConnection* bus_ = nullptr;
    int pendientes_ = 0;
};

HiloAtspi& hilo_atspi() {
    static HiloAtspi& h = *new HiloAtspi;  // its thread is never joined
    return h;
}

bool mismo_sitio(const Elemento& a, const Elemento& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.ancho - b.ancho) <= 1 &&
           std::abs(a.alto - b.alto) <= 1;
}

}  // namespace

std::vector<Elemento> elementos_de(int pid) { return hilo_atspi().elementos(pid); }

std::optional<Elemento> esperar_elemento(int pid, const std::function<bool(const Elemento&)>& condicion,
                                         std::chrono::milliseconds plazo) {
    std::optional<Elemento> anterior, hallado;
    esperar_que(
        [&] {
            std::optional<Elemento> ahora;
            for (const Elemento& el : elementos_de(pid))
                if (el.activo && el.ancho > 0 && el.alto > 0 && condicion(el)) {
                    ahora = el;
                    break;
                }
            const bool quieto = ahora && anterior && mismo_sitio(*ahora, *anterior);
            anterior = ahora;
            if (quieto) hallado = ahora;
            return quieto;
        },
        plazo);
    return hallado;
}

std::function<bool(const Elemento&)> rol_y_nombre(std::string rol, std::string nombre) {
    return [rol = std::move(rol), nombre = std::move(nombre)](const Elemento& el) {
        return el.rol == rol && el.nombre.rfind(nombre, 0) == 0;
    };
}

std::string describir(const std::vector<Elemento>& elementos) {
    std::ostringstream s;
    for (const Elemento& el : elementos) {
        s << el.rol << " '" << el.nombre << "'";
        if (!el.id.empty()) s << " #" << el.id;
        if (!el.texto.empty() && el.texto != el.nombre) s << " «" << el.texto.substr(0, 60) << "»";
        s << " [" << el.x << "," << el.y << " " << el.ancho << "x" << el.alto << "]";
        if (el.enfocado) s << " enfocado";
        if (!el.activo) s << " inactivo";
        s << "\n";
    }
    return s.str();
}

bool pulsar(const Elemento& el) {
    const int x = el.x + el.ancho / 2, y = el.y + el.alto / 2;
    // The server handles the motion before the press, both from one XTest client. (--sync would wait for a
    // motion that never comes when the pointer is already there.)
    return ejecutar({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).codigo == 0;
}

bool escribir(const std::string& texto) {
    return ejecutar({"xdotool", "type", "--delay", "30", "--", texto}).codigo == 0;
}
