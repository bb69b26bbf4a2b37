#include "plataforma/linux/campo_enfocado_atspi.hpp"

#include "comun/informe.hpp"
#include "plataforma/linux/primer_plano_x11.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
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
        hilo_ = std::thread([this] { bucle(); });
    }

    ~CampoEnfocadoAtspi() override {
        {
            std::lock_guard<std::mutex> g(m_);
            parar_ = true;
        }
        cv_.notify_all();
        if (hilo_.joinable()) hilo_.join();
        if (bus_) g_object_unref(bus_);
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
        cv_.notify_all();
        if (futuro.wait_until(p->plazo) != std::future_status::ready) return std::nullopt;
        return futuro.get();
    }

private:
    void bucle() {
        for (;;) {
            std::shared_ptr<Peticion> p;
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [this] { return parar_ || !cola_.empty(); });
                if (parar_) break;
                p = cola_.front();
                cola_.pop_front();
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
        std::lock_guard<std::mutex> g(m_);
        for (auto& p : cola_) p->respuesta.set_value(std::nullopt);
        cola_.clear();
    }

    // The accessibility bus: its own connection, made again after a failure.
    GDBusConnection* bus() {
        if (bus_ && !g_dbus_connection_is_closed(bus_)) return bus_;
        if (bus_) {
            g_object_unref(bus_);
            bus_ = nullptr;
        }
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
                                           G_VARIANT_TYPE(tipo), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                           o_.plazo_llamada_ms, nullptr, nullptr);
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
        }
        return std::nullopt;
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
        switch (rol) {
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PARAGRAPH:
        case ATSPI_ROLE_EDITBAR:
        case ATSPI_ROLE_SPIN_BUTTON:
            d.tipo = TipoCampo::Edicion;
            break;
        case ATSPI_ROLE_PASSWORD_TEXT: d.tipo = TipoCampo::Contrasena; break;
        case ATSPI_ROLE_TERMINAL: d.tipo = TipoCampo::Terminal; break;
        case ATSPI_ROLE_COMBO_BOX: d.tipo = TipoCampo::Combo; break;
        case ATSPI_ROLE_DOCUMENT_FRAME:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_EMAIL:
        case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
        case ATSPI_ROLE_DOCUMENT_PRESENTATION:
            d.tipo = TipoCampo::Documento;
            break;
        default: d.tipo = TipoCampo::Otro; break;
        }
        d.interfaz_texto = texto;
        d.interfaz_edicion = edicion;
        // A read-only GTK entry keeps its editing interface and only loses the editable state.
        d.solo_lectura = tiene_estado(*e, ATSPI_STATE_READ_ONLY) || (edicion && !tiene_estado(*e, ATSPI_STATE_EDITABLE));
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
    std::thread hilo_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Peticion>> cola_;
    bool parar_ = false;
    GDBusConnection* bus_ = nullptr;  // worker thread only
};

}  // namespace

Resultado<std::unique_ptr<CampoEnfocado>> crear_campo_enfocado_atspi(OpcionesCampoAtspi opciones) {
    try {
        return std::unique_ptr<CampoEnfocado>(std::make_unique<CampoEnfocadoAtspi>(std::move(opciones)));
    } catch (const std::exception&) {
        return fallo("failed to spawn thread");
    }
}
