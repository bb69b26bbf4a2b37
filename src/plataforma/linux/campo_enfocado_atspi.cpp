#include "plataforma/linux/campo_enfocado_atspi.hpp"

#include "comun/informe.hpp"
#include "comun/salida.hpp"
#include "plataforma/linux/primer_plano_x11.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reloj = std::chrono::steady_clock;

struct Objeto {
    std::string bus;
    std::string ruta;
};

struct Peticion {
    bool leer_texto;
    std::size_t limite;
    Reloj::time_point plazo;
    std::promise<std::optional<DatosCampo>> respuesta;
};

bool tiene_estado(const std::vector<std::uint32_t>& estados, int estado) {
    auto palabra = static_cast<std::size_t>(estado) / 32;
    return palabra < estados.size() && (estados[palabra] >> (estado % 32)) & 1u;
}

// AT-SPI's names of the roles a focused field usually has.
std::string nombre_rol(guint32 rol) {
    switch (rol) {
        case ATSPI_ROLE_TEXT: return "text";
        case ATSPI_ROLE_ENTRY: return "entry";
        case ATSPI_ROLE_PARAGRAPH: return "paragraph";
        case ATSPI_ROLE_EDITBAR: return "editbar";
        case ATSPI_ROLE_SPIN_BUTTON: return "spin button";
        case ATSPI_ROLE_PASSWORD_TEXT: return "password text";
        case ATSPI_ROLE_TERMINAL: return "terminal";
        case ATSPI_ROLE_COMBO_BOX: return "combo box";
        case ATSPI_ROLE_DOCUMENT_FRAME: return "document frame";
        case ATSPI_ROLE_DOCUMENT_TEXT: return "document text";
        case ATSPI_ROLE_DOCUMENT_WEB: return "document web";
        case ATSPI_ROLE_DOCUMENT_EMAIL: return "document email";
        case ATSPI_ROLE_SECTION: return "section";
        case ATSPI_ROLE_PUSH_BUTTON: return "push button";
        case ATSPI_ROLE_FRAME: return "frame";
        case ATSPI_ROLE_PANEL: return "panel";
        default: return std::to_string(rol);
    }
}

void poner_accesibilidad(GDBusConnection* sesion, bool activa) {
    GVariant* s = g_dbus_connection_call_sync(
        sesion, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(activa)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (s) g_variant_unref(s);
}

// The switch and its undo at exit go one at a time: an exit while the switch is being turned on waits
// for it, then turns it off.
std::mutex& candado_interruptor() {
    static std::mutex& candado = *new std::mutex;
    return candado;
}

// Browsers give their accessible text only to a desktop that announces assistive technology: both
// join the accessibility bus at start only when it says it is enabled. Announced once, here. The desktop
// keeps the switch in the user's settings for every later login, so when this run is the one that turned
// it on, it is turned off again when the program ends.
void anunciar_accesibilidad() {
    GDBusConnection* sesion = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!sesion) return;
    std::lock_guard<std::mutex> candado(candado_interruptor());
    GVariant* r = g_dbus_connection_call_sync(sesion, "org.a11y.Bus", "/org/a11y/bus",
                                              "org.freedesktop.DBus.Properties", "Get",
                                              g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
                                              G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    bool activa = false;
    if (r) {
        GVariant* v = nullptr;
        g_variant_get(r, "(v)", &v);
        activa = v && g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
        if (v) g_variant_unref(v);
        g_variant_unref(r);
    }
    if (!activa) {
        g_object_ref(sesion);
        const bool registrado = deshacer_al_salir([sesion] {
            std::lock_guard<std::mutex> c(candado_interruptor());
            poner_accesibilidad(sesion, false);
            g_object_unref(sesion);
        });
        if (registrado) poner_accesibilidad(sesion, true);
        else g_object_unref(sesion);
    }
    g_object_unref(sesion);
}

class CampoEnfocadoAtspi final : public CampoEnfocado {
public:
    explicit CampoEnfocadoAtspi(OpcionesCampoAtspi o) : o_(std::move(o)) {
        if (!o_.pid_primer_plano) {
            // Its own foreground reader, used by the worker thread alone.
            std::shared_ptr<PrimerPlano> pp = crear_primer_plano_x11();
            o_.pid_primer_plano = [pp]() -> std::optional<long> {
                long pid = pp->leer().pid;
                return pid > 0 ? std::optional<long>(pid) : std::nullopt;
            };
        }
        contexto_ = g_main_context_new();
        try {
            hilo_ = std::thread([this] { bucle(); });
        } catch (...) {
            g_main_context_unref(contexto_);
            throw;
        }
    }

    ~CampoEnfocadoAtspi() override {
        {
            std::lock_guard<std::mutex> g(m_);
            parar_ = true;
        }
        g_main_context_wakeup(contexto_);
        if (hilo_.joinable()) hilo_.join();
        soltar_bus();
        g_main_context_unref(contexto_);
    }

    std::optional<DatosCampo> consultar(bool leer_texto, std::size_t limite_sin_edicion) override {
        auto p = std::make_shared<Peticion>();
        p->leer_texto = leer_texto;
        p->limite = limite_sin_edicion;
        p->plazo = Reloj::now() + std::chrono::milliseconds(o_.plazo_ms);
        auto futuro = p->respuesta.get_future();
        {
            std::lock_guard<std::mutex> g(m_);
            if (parar_) return std::nullopt;
            cola_.push_back(p);
        }
        g_main_context_wakeup(contexto_);
        if (futuro.wait_until(p->plazo) != std::future_status::ready) return std::nullopt;
        return futuro.get();
    }

private:
    // The worker thread runs its own main context: the focus events of the accessibility bus are
    // dispatched in it between requests.
    void bucle() {
        g_main_context_push_thread_default(contexto_);
        anunciar_accesibilidad();
        for (;;) {
            std::shared_ptr<Peticion> p;
            {
                std::unique_lock<std::mutex> g(m_);
                if (parar_) break;
                if (!cola_.empty()) {
                    p = cola_.front();
                    cola_.pop_front();
                }
            }
            if (!p) {
                g_main_context_iteration(contexto_, TRUE);
                continue;
            }
            while (g_main_context_iteration(contexto_, FALSE)) {
            }
            std::optional<DatosCampo> r;
            // A caller that already gave up (the thread was busy with a hung program) gets nothing.
            if (Reloj::now() < p->plazo) {
                try {
                    r = describir_enfocado(p->leer_texto, p->limite);
                } catch (...) {
                    informar_excepcion("[verifica] la lectura del campo enfocado");
                    r.reset();
                }
            }
            p->respuesta.set_value(std::move(r));
        }
        {
            std::lock_guard<std::mutex> g(m_);
            for (auto& p : cola_) p->respuesta.set_value(std::nullopt);
            cola_.clear();
        }
        soltar_bus();
        g_main_context_pop_thread_default(contexto_);
    }

    void soltar_bus() {
        if (!bus_) return;
        if (suscripcion_) g_dbus_connection_signal_unsubscribe(bus_, suscripcion_);
        suscripcion_ = 0;
        g_object_unref(bus_);
        bus_ = nullptr;
    }

    // Where each program's focus went, as its own events tell (a program seen for the first time
    // may have had it there for long: then only a search finds it).
    static void al_cambiar_foco(GDBusConnection*, const gchar* emisor, const gchar* ruta, const gchar*, const gchar*,
                                GVariant* parametros, gpointer datos) {
        auto* self = static_cast<CampoEnfocadoAtspi*>(datos);
        if (!emisor || !ruta || !g_variant_is_of_type(parametros, G_VARIANT_TYPE("(siiva{sv})"))) return;
        const gchar* estado = nullptr;
        gint32 ganado = 0, otro = 0;
        GVariant* valor = nullptr;
        GVariant* propiedades = nullptr;
        g_variant_get(parametros, "(&sii@v@a{sv})", &estado, &ganado, &otro, &valor, &propiedades);
        if (valor) g_variant_unref(valor);
        if (propiedades) g_variant_unref(propiedades);
        if (!estado || std::string(estado) != "focused") return;
        if (ganado) {
            self->foco_[emisor] = ruta;
        } else if (auto it = self->foco_.find(emisor); it != self->foco_.end() && it->second == ruta) {
            self->foco_.erase(it);
        }
    }

    // Programs emit their events only while someone has asked for them: so do screen readers.
    void escuchar_foco(GDBusConnection* b) {
        suscripcion_ = g_dbus_connection_signal_subscribe(b, nullptr, ATSPI_DBUS_INTERFACE_EVENT_OBJECT, "StateChanged",
                                                          nullptr, "focused", G_DBUS_SIGNAL_FLAGS_NONE, al_cambiar_foco,
                                                          this, nullptr);
        GVariant* r = g_dbus_connection_call_sync(
            b, ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_REGISTRY, ATSPI_DBUS_INTERFACE_REGISTRY, "RegisterEvent",
            g_variant_new("(s@ass)", "object:state-changed:focused", g_variant_new_strv(nullptr, 0), ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, o_.plazo_llamada_ms, nullptr, nullptr);
        if (!r)  // registries before 2.46 take the event name alone
            r = g_dbus_connection_call_sync(b, ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_REGISTRY,
                                            ATSPI_DBUS_INTERFACE_REGISTRY, "RegisterEvent",
                                            g_variant_new("(s)", "object:state-changed:focused"), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, o_.plazo_llamada_ms, nullptr, nullptr);
        if (r) g_variant_unref(r);
    }

    // The accessibility bus: its own connection, made again after a failure.
    GDBusConnection* bus() {
        if (bus_ && !g_dbus_connection_is_closed(bus_)) return bus_;
        soltar_bus();
        foco_.clear();
        despiertos_.clear();
        std::string direccion;
        if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) {
            direccion = env;
        } else {
            GDBusConnection* sesion = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            if (!sesion) return nullptr;
            GVariant* r = g_dbus_connection_call_sync(sesion, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                      "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            g_object_unref(sesion);
            if (!r) return nullptr;
            const char* s = nullptr;
            g_variant_get(r, "(&s)", &s);
            direccion = s ? s : "";
            g_variant_unref(r);
        }
        if (direccion.empty()) return nullptr;
        bus_ = g_dbus_connection_new_for_address_sync(
            direccion.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus_) escuchar_foco(bus_);
        return bus_;
    }

    // One D-Bus call with our own time-out; nullptr on any failure.
    GVariant* llamar(const Objeto& o, const char* interfaz, const char* metodo, GVariant* args, const char* tipo) {
        GDBusConnection* b = bus();
        if (!b) {
            if (args) g_variant_unref(g_variant_ref_sink(args));
            return nullptr;
        }
        return g_dbus_connection_call_sync(b, o.bus.c_str(), o.ruta.c_str(), interfaz, metodo, args,
                                           G_VARIANT_TYPE(tipo), G_DBUS_CALL_FLAGS_NO_AUTO_START, o_.plazo_llamada_ms,
                                           nullptr, nullptr);
    }

    static std::vector<Objeto> lista_objetos(GVariant* r) {
        std::vector<Objeto> v;
        if (!r) return v;
        GVariantIter* it = nullptr;
        g_variant_get(r, "(a(so))", &it);
        const char* bus = nullptr;
        const char* ruta = nullptr;
        while (g_variant_iter_loop(it, "(&s&o)", &bus, &ruta)) v.push_back({bus, ruta});
        g_variant_iter_free(it);
        g_variant_unref(r);
        return v;
    }

    std::vector<Objeto> hijos(const Objeto& o) {
        return lista_objetos(llamar(o, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren", nullptr, "(a(so))"));
    }

    std::optional<std::vector<std::uint32_t>> estados(const Objeto& o) {
        GVariant* r = llamar(o, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState", nullptr, "(au)");
        if (!r) return std::nullopt;
        std::vector<std::uint32_t> v;
        GVariantIter* it = nullptr;
        g_variant_get(r, "(au)", &it);
        std::uint32_t x;
        while (g_variant_iter_loop(it, "u", &x)) v.push_back(x);
        g_variant_iter_free(it);
        g_variant_unref(r);
        return v;
    }

    std::optional<long> pid_de(const std::string& nombre_bus) {
        GDBusConnection* b = bus();
        if (!b) return std::nullopt;
        GVariant* r = g_dbus_connection_call_sync(b, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", nombre_bus.c_str()), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, o_.plazo_llamada_ms, nullptr, nullptr);
        if (!r) return std::nullopt;
        guint32 pid = 0;
        g_variant_get(r, "(u)", &pid);
        g_variant_unref(r);
        return static_cast<long>(pid);
    }

    // The descendant with the focused state, asked of the program itself (one round trip).
    std::optional<Objeto> enfocado_en(const Objeto& ventana) {
        GVariantBuilder estados_buscados;
        g_variant_builder_init(&estados_buscados, G_VARIANT_TYPE("ai"));
        g_variant_builder_add(&estados_buscados, "i", static_cast<gint32>(1u << ATSPI_STATE_FOCUSED));
        g_variant_builder_add(&estados_buscados, "i", 0);
        GVariantBuilder roles;
        g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
        for (int k = 0; k < 4; ++k) g_variant_builder_add(&roles, "i", 0);
        GVariant* regla = g_variant_new("(aiia{ss}iaiiasib)", &estados_buscados, ATSPI_Collection_MATCH_ALL, nullptr,
                                        ATSPI_Collection_MATCH_NONE, &roles, ATSPI_Collection_MATCH_NONE, nullptr,
                                        ATSPI_Collection_MATCH_NONE, FALSE);
        GVariant* args = g_variant_new("(@(aiia{ss}iaiiasib)uib)", regla,
                                       static_cast<guint32>(ATSPI_Collection_SORT_ORDER_CANONICAL), 1, TRUE);
        auto v = lista_objetos(llamar(ventana, ATSPI_DBUS_INTERFACE_COLLECTION, "GetMatches", args, "(a(so))"));
        if (v.empty()) return std::nullopt;
        return v.front();
    }

    std::optional<Objeto> buscar_enfocado() {
        std::optional<long> pid_buscado;
        if (o_.pid_primer_plano) pid_buscado = o_.pid_primer_plano();
        bool hallado = false;
        if (auto f = buscar_enfocado(pid_buscado, hallado)) return f;
        // A program whose accessibility connection shows another process (a sandbox): look for the
        // active window among all of them.
        if (pid_buscado && !hallado) return buscar_enfocado(std::nullopt, hallado);
        return std::nullopt;
    }

    std::optional<Objeto> buscar_enfocado(std::optional<long> pid_buscado, bool& hallado) {
        const long propio = static_cast<long>(getpid());
        Objeto escritorio{ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT};
        for (const Objeto& app : hijos(escritorio)) {
            if (app.bus.empty()) continue;
            auto pid = pid_de(app.bus);
            if (!pid || *pid == propio) continue;
            if (pid_buscado && *pid != *pid_buscado) continue;
            hallado = true;
            const bool recien_despierto = despertar(app);
            if (auto f = foco_de(app)) return f;
            auto ventanas = hijos(app);
            // Active windows first; the foreground program's other windows only when we know it is
            // the foreground program.
            for (int pasada = 0; pasada < (pid_buscado ? 2 : 1); ++pasada) {
                for (const Objeto& w : ventanas) {
                    if (pasada == 0) {
                        auto e = estados(w);
                        if (!e || !tiene_estado(*e, ATSPI_STATE_ACTIVE)) continue;
                    }
                    if (auto f = enfocado_en(w)) return f;
                }
            }
            // Firefox (ESR 153) neither answers the search nor tells of a focus that was there before we
            // listened: walk the active window's shown elements. The walk can go once Firefox answers
            // the search.
            for (int pasada = 0; pasada < (pid_buscado ? 2 : 1); ++pasada) {
                for (const Objeto& w : ventanas) {
                    auto e = estados(w);
                    if (!e || tiene_estado(*e, ATSPI_STATE_ACTIVE) != (pasada == 0)) continue;
                    if (auto f = recorrer_hasta_foco(w)) return f;
                }
            }
            // A browser that has just built its tree tells where its focus is a moment later.
            if (recien_despierto) {
                const auto fin = Reloj::now() + std::chrono::milliseconds(o_.espera_foco_ms);
                while (Reloj::now() < fin) {
                    while (g_main_context_iteration(contexto_, FALSE)) {
                    }
                    if (auto f = foco_de(app)) return f;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        }
        return std::nullopt;
    }

    std::optional<Objeto> recorrer_hasta_foco(const Objeto& ventana) {
        std::vector<Objeto> pendientes = {ventana};
        const auto fin = Reloj::now() + std::chrono::milliseconds(o_.plazo_llamada_ms);
        for (int visitados = 0; !pendientes.empty() && visitados < 3000 && Reloj::now() < fin; ++visitados) {
            Objeto o = std::move(pendientes.back());
            pendientes.pop_back();
            auto e = estados(o);
            if (!e) continue;
            if (tiene_estado(*e, ATSPI_STATE_FOCUSED)) return o;
            if (!tiene_estado(*e, ATSPI_STATE_SHOWING)) continue;
            auto h = hijos(o);
            pendientes.insert(pendientes.end(), h.rbegin(), h.rend());
        }
        return std::nullopt;
    }

    // Chromium (156) builds its accessible tree only once a client asks what a screen reader asks: an
    // object's attributes. Done once per program; true the first time. Needed for as long as Chromium
    // builds the tree on demand.
    bool despertar(const Objeto& app) {
        if (!despiertos_.insert(app.bus).second) return false;
        if (GVariant* r = llamar(app, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetAttributes", nullptr, "(a{ss})"))
            g_variant_unref(r);
        return true;
    }

    // The element the program's last focus event named, while it still has the focus.
    std::optional<Objeto> foco_de(const Objeto& app) {
        auto it = foco_.find(app.bus);
        if (it == foco_.end()) return std::nullopt;
        Objeto o{app.bus, it->second};
        auto e = estados(o);
        if (!e || !tiene_estado(*e, ATSPI_STATE_FOCUSED)) return std::nullopt;
        return o;
    }

    std::optional<DatosCampo> describir_enfocado(bool leer_texto, std::size_t limite) {
        auto f = buscar_enfocado();
        if (!f) return std::nullopt;
        GVariant* r = llamar(*f, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole", nullptr, "(u)");
        if (!r) return std::nullopt;
        guint32 rol = 0;
        g_variant_get(r, "(u)", &rol);
        g_variant_unref(r);
        auto e = estados(*f);
        if (!e) return std::nullopt;
        bool texto = false, edicion = false;
        if (GVariant* i = llamar(*f, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetInterfaces", nullptr, "(as)")) {
            GVariantIter* it = nullptr;
            g_variant_get(i, "(as)", &it);
            const char* nombre = nullptr;
            while (g_variant_iter_loop(it, "&s", &nombre)) {
                std::string n = nombre;
                if (n == ATSPI_DBUS_INTERFACE_TEXT) texto = true;
                if (n == ATSPI_DBUS_INTERFACE_EDITABLE_TEXT) edicion = true;
            }
            g_variant_iter_free(it);
            g_variant_unref(i);
        } else {
            return std::nullopt;
        }

        DatosCampo d;
        d.identidad = f->bus + f->ruta;
        d.rol = nombre_rol(rol);
        switch (rol) {
            case ATSPI_ROLE_TEXT:
            case ATSPI_ROLE_ENTRY:
            case ATSPI_ROLE_PARAGRAPH:
            case ATSPI_ROLE_EDITBAR:
            case ATSPI_ROLE_SPIN_BUTTON: d.tipo = TipoCampo::Edicion; break;
            case ATSPI_ROLE_PASSWORD_TEXT: d.tipo = TipoCampo::Contrasena; break;
            case ATSPI_ROLE_TERMINAL: d.tipo = TipoCampo::Terminal; break;
            case ATSPI_ROLE_COMBO_BOX: d.tipo = TipoCampo::Combo; break;
            case ATSPI_ROLE_DOCUMENT_FRAME:
            case ATSPI_ROLE_DOCUMENT_TEXT:
            case ATSPI_ROLE_DOCUMENT_WEB:
            case ATSPI_ROLE_DOCUMENT_EMAIL:
            case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
            case ATSPI_ROLE_DOCUMENT_PRESENTATION: d.tipo = TipoCampo::Documento; break;
            default: d.tipo = TipoCampo::Otro; break;
        }
        d.interfaz_texto = texto;
        d.interfaz_edicion = edicion;
        // A read-only GTK entry keeps its editing interface and only loses the editable state.
        d.solo_lectura = tiene_estado(*e, ATSPI_STATE_READ_ONLY) ||
                         (edicion && !tiene_estado(*e, ATSPI_STATE_EDITABLE));
        if (leer_texto && texto && d.tipo != TipoCampo::Contrasena) {
            gint32 fin = edicion || limite > INT32_MAX ? -1 : static_cast<gint32>(limite);
            GVariant* t = llamar(*f, ATSPI_DBUS_INTERFACE_TEXT, "GetText", g_variant_new("(ii)", 0, fin), "(s)");
            if (!t) return std::nullopt;
            const char* s = nullptr;
            g_variant_get(t, "(&s)", &s);
            d.texto = s ? s : "";
            g_variant_unref(t);
        }
        return d;
    }

    OpcionesCampoAtspi o_;
    GMainContext* contexto_ = nullptr;
    std::thread hilo_;
    std::mutex m_;
    std::deque<std::shared_ptr<Peticion>> cola_;
    bool parar_ = false;
    // Worker thread only.
    GDBusConnection* bus_ = nullptr;
    guint suscripcion_ = 0;
    std::map<std::string, std::string> foco_;  // program's bus name -> its focused element's path
    std::set<std::string> despiertos_;
};

}  // namespace

Resultado<std::unique_ptr<CampoEnfocado>> crear_campo_enfocado_atspi(OpcionesCampoAtspi opciones) {
    try {
        return std::unique_ptr<CampoEnfocado>(std::make_unique<CampoEnfocadoAtspi>(std::move(opciones)));
    } catch (const std::exception&) {
        return fallo("failed to spawn thread");
    }
}
