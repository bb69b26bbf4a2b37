#include "plataforma/windows/portapapeles_win32.hpp"

#include "comun/informe.hpp"
#include "plataforma/windows/detalle/formatos_portapapeles.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Reloj = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Another program may hold the clipboard open for a moment (a clipboard manager reading our text).
constexpr auto PLAZO_ABRIR = 400ms;
// When the displaced content goes back after a paste. Our text is rendered only when a program asks
// for it, so the target's fetch shows: the content goes back TRAS_ENTREGA after it (a program may open
// the clipboard again while it pastes), never before the caller's least wait, and at SIN_ENTREGA when
// the target's fetch was not seen (nobody asked, or a monitor took the text first and the system now
// holds it).
constexpr auto TRAS_ENTREGA = 500ms;
constexpr auto SIN_ENTREGA = 3000ms;

constexpr UINT WM_TAREA = WM_APP + 1;
constexpr UINT_PTR TEMPORIZADOR = 1;

// A fetch of our text by another program, and whether it came from the foreground program.
struct Entrega {
    std::uint64_t numero = 0;
    bool objetivo = false;
    Reloj::time_point cuando;
};

struct Restauracion {
    std::uint64_t desde = 0;
    ContenidoPortapapeles guardado;
    Reloj::time_point inicio;
    std::chrono::milliseconds minimo{0};
};

class PortapapelesWin32 final : public Portapapeles {
public:
    PortapapelesWin32() = default;
    ~PortapapelesWin32() override {
        {
            std::lock_guard g(m_);
            if (ventana_) PostMessageW(ventana_, WM_CLOSE, 0, 0);
        }
        if (hilo_.joinable()) hilo_.join();
    }

    Hecho arrancar() {
        std::promise<Hecho> listo;
        auto futuro = listo.get_future();
        try {
            hilo_ = std::thread([this, listo = std::move(listo)]() mutable {
                try {
                    bucle(listo);
                } catch (...) {
                    // The thread ends; callers find no window to post to and fail.
                    informar_excepcion("[portapapeles] el hilo del portapapeles");
                }
            });
        } catch (...) {
            return fallo("no se pudo crear el hilo del portapapeles");
        }
        Hecho h = fallo("el hilo del portapapeles no arrancó");
        try {
            h = futuro.get();
        } catch (...) {
            // The thread ended before it said anything.
        }
        if (!h && hilo_.joinable()) hilo_.join();
        return h;
    }

    Resultado<std::string> leer() override {
        return en_hilo<Resultado<std::string>>([this] { return leer_aqui(); });
    }

    using Portapapeles::escribir;
    Hecho escribir(const std::string& texto, ClaseTexto clase) override {
        return en_hilo<Hecho>([this, ancho = detalle::a_ancho(texto), clase]() mutable {
            restauracion_.reset();
            return escribir_aqui(std::move(ancho), clase);
        });
    }

    Resultado<ContenidoPortapapeles> guardar() override {
        return en_hilo<Resultado<ContenidoPortapapeles>>([this] { return guardar_aqui(); });
    }

    std::uint64_t cambios() override { return GetClipboardSequenceNumber(); }

    Hecho reponer(const ContenidoPortapapeles& contenido) override {
        return en_hilo<Hecho>([this, &contenido] {
            restauracion_.reset();
            return poner_aqui(contenido);
        });
    }

    std::uint64_t entregas() override { return entregas_.load(); }

    void restaurar_tras_pegado(std::uint64_t desde, ContenidoPortapapeles guardado, int espera_ms) override {
        if (guardado.vacio()) return;
        const auto inicio = Reloj::now();
        (void)en_hilo<Hecho>([this, desde, inicio, espera_ms, guardado = std::move(guardado)]() mutable -> Hecho {
            restauracion_ = Restauracion{desde, std::move(guardado), inicio, std::chrono::milliseconds(espera_ms)};
            programar();
            return {};
        });
    }

    std::optional<ContenidoPortapapeles> retomar_restauracion() override {
        auto r = en_hilo<Resultado<std::optional<ContenidoPortapapeles>>>(
            [this]() -> Resultado<std::optional<ContenidoPortapapeles>> {
                std::optional<ContenidoPortapapeles> tomado;
                if (restauracion_ && sigue_siendo_nuestro()) tomado = std::move(restauracion_->guardado);
                restauracion_.reset();
                return tomado;
            });
        if (!r) return std::nullopt;
        return std::move(r.valor());
    }

    bool hay_seleccion_aparte() const override { return false; }
    Resultado<std::string> leer_seleccion_primaria() override { return fallo("Windows no tiene una selección aparte"); }
    Hecho escribir_seleccion(const std::string&) override { return fallo("Windows no tiene una selección aparte"); }

private:
    // Runs the task on the clipboard's thread and waits for its answer. While it waits, messages other
    // threads send to this one are answered: emptying the clipboard sends one to the previous owner,
    // which may be a window of the caller's.
    template <typename R, typename F>
    R en_hilo(F&& tarea) {
        if (std::this_thread::get_id() == id_hilo_) return tarea();
        HANDLE hecho = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!hecho) return fallo("el portapapeles ya no está disponible");
        auto paquete = std::make_shared<std::packaged_task<R()>>(std::forward<F>(tarea));
        auto futuro = paquete->get_future();
        {
            std::lock_guard g(m_);
            bool puesta = false;
            if (ventana_) {
                cola_.push_back([paquete, hecho] {
                    (*paquete)();
                    SetEvent(hecho);
                });
                puesta = PostMessageW(ventana_, WM_TAREA, 0, 0) != 0;
                if (!puesta) cola_.pop_back();
            }
            if (!puesta) {
                CloseHandle(hecho);
                return fallo("el portapapeles ya no está disponible");
            }
        }
        while (MsgWaitForMultipleObjectsEx(1, &hecho, INFINITE, QS_SENDMESSAGE, 0) == WAIT_OBJECT_0 + 1) {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(hecho);
        return futuro.get();
    }

    void bucle(std::promise<Hecho>& listo) {
        id_hilo_ = std::this_thread::get_id();
        WNDCLASSW c{};
        c.lpfnWndProc = &PortapapelesWin32::proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"SibraPortapapeles";
        RegisterClassW(&c);
        // Clipboard messages go to the owner window itself, never as broadcasts, so a message-only
        // window does.
        HWND w = CreateWindowExW(0, c.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance, this);
        if (!w) {
            listo.set_value(
                fallo("no se pudo crear la ventana del portapapeles: " + detalle::texto_error_windows(GetLastError())));
            return;
        }
        {
            std::lock_guard g(m_);
            ventana_ = w;
        }
        listo.set_value({});
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
        std::deque<std::function<void()>> resto;
        {
            std::lock_guard g(m_);
            ventana_ = nullptr;
            resto.swap(cola_);
        }
        // Tasks posted as the window went: they run here, on this thread, and find no window.
        for (auto& t : resto) t();
    }

    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_NCCREATE) {
            SetWindowLongPtrW(w, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        }
        auto* p = reinterpret_cast<PortapapelesWin32*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (!p) return DefWindowProcW(w, m, wp, lp);
        switch (m) {
            case WM_TAREA: p->correr_tareas(); return 0;
            case WM_TIMER: p->al_temporizador(); return 0;
            case WM_RENDERFORMAT: p->entregar(static_cast<UINT>(wp)); return 0;
            case WM_RENDERALLFORMATS: p->entregar_todo(); return 0;
            case WM_DESTROYCLIPBOARD: p->perdido(); return 0;
            case WM_DESTROY: PostQuitMessage(0); return 0;
            default: return DefWindowProcW(w, m, wp, lp);
        }
    }

    void correr_tareas() {
        for (;;) {
            std::function<void()> t;
            {
                std::lock_guard g(m_);
                if (cola_.empty()) return;
                t = std::move(cola_.front());
                cola_.pop_front();
            }
            t();
        }
    }

    // Opens the clipboard with our window, waiting a moment for a program that holds it. Requests that
    // other programs send us meanwhile (a render of our text) are answered while we wait, or the holder
    // would wait for us.
    bool abrir(DWORD& error) {
        error = ERROR_INVALID_WINDOW_HANDLE;
        if (!ventana_) return false;
        const auto fin = Reloj::now() + PLAZO_ABRIR;
        for (;;) {
            if (OpenClipboard(ventana_)) return true;
            error = GetLastError();
            if (Reloj::now() >= fin) return false;
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_SENDMESSAGE, 0);
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }

    static std::string error_abrir(DWORD error) {
        return "no se pudo abrir el portapapeles: " + detalle::texto_error_windows(error);
    }

    Resultado<std::string> leer_aqui() {
        // Our own text is not fetched: a render for ourselves would hide the target's fetch that follows.
        if (texto_ && sigue_siendo_nuestro()) return detalle::de_ancho(*texto_);
        DWORD error = 0;
        if (!abrir(error)) return fallo(error_abrir(error));
        Resultado<std::string> r = fallo("el portapapeles no tiene texto");
        if (HANDLE datos = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* texto = static_cast<const wchar_t*>(GlobalLock(datos))) {
                // The text ends at its terminator, or at the end of the block for a holder that left none.
                const std::size_t capacidad = GlobalSize(datos) / sizeof(wchar_t);
                std::size_t n = 0;
                while (n < capacidad && texto[n] != L'\0') ++n;
                r = detalle::de_ancho(std::wstring_view(texto, n));
                GlobalUnlock(datos);
            }
        }
        CloseClipboard();
        return r;
    }

    // A dictation is offered, not handed over: the system asks this window for it when a program wants
    // it, which shows when the target took it; marked, it stays out of the clipboard history, the cloud
    // clipboard and monitoring programs. A copy the user asked for is handed over whole and unmarked:
    // it is their own, and it outlives us (the program leaves without destroying this window).
    Hecho escribir_aqui(std::wstring texto, ClaseTexto clase) {
        DWORD error = 0;
        if (!abrir(error)) return fallo(error_abrir(error));
        if (!EmptyClipboard()) {
            error = GetLastError();
            CloseClipboard();
            return fallo("el portapapeles no aceptó el texto: " + detalle::texto_error_windows(error));
        }
        // EmptyClipboard has told us (WM_DESTROYCLIPBOARD) that what we held before is gone.
        bool puesto = false;
        if (clase == ClaseTexto::Copia) {
            ContenidoPortapapeles c;
            const char* bytes = reinterpret_cast<const char*>(texto.c_str());
            c.formatos.push_back(
                {std::to_string(CF_UNICODETEXT), std::string(bytes, (texto.size() + 1) * sizeof(wchar_t))});
            puesto = detalle::poner_formatos(c);
        } else {
            texto_ = std::move(texto);
            SetClipboardData(CF_UNICODETEXT, nullptr);
            puesto = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0 && detalle::poner_marcas();
        }
        error = GetLastError();
        CloseClipboard();
        // Emptied, the clipboard is ours even when the text did not go in, so that a restore can still
        // put back what the user had.
        propio_ = true;
        secuencia_ = GetClipboardSequenceNumber();
        if (!puesto) {
            texto_.reset();
            return fallo("el portapapeles no aceptó el texto: " + detalle::texto_error_windows(error));
        }
        return {};
    }

    // The whole clipboard, copied out as memory, up to the cap.
    Resultado<ContenidoPortapapeles> guardar_aqui() {
        DWORD error = 0;
        if (!abrir(error)) return fallo(error_abrir(error));
        ContenidoPortapapeles copia = detalle::copiar_formatos(TOPE_CONTENIDO_PORTAPAPELES);
        CloseClipboard();
        return copia;
    }

    // A saved content back on the clipboard as it was, marked, so that the user's history does not take
    // their own copy a second time. The data is handed over at once: it must outlive us. An empty
    // content leaves the clipboard empty.
    Hecho poner_aqui(const ContenidoPortapapeles& contenido) {
        DWORD error = 0;
        if (!abrir(error)) return fallo(error_abrir(error));
        if (!EmptyClipboard()) {
            error = GetLastError();
            CloseClipboard();
            return fallo("el portapapeles no aceptó el contenido: " + detalle::texto_error_windows(error));
        }
        const bool puesto = contenido.vacio() || (detalle::poner_formatos(contenido) && detalle::poner_marcas());
        error = GetLastError();
        CloseClipboard();
        propio_ = true;
        secuencia_ = GetClipboardSequenceNumber();
        if (!puesto) return fallo("el portapapeles no aceptó el contenido: " + detalle::texto_error_windows(error));
        return {};
    }

    // Whether the clipboard still holds what we put there: nobody emptied it or wrote to it since.
    bool sigue_siendo_nuestro() const {
        return propio_ && GetClipboardOwner() == ventana_ && GetClipboardSequenceNumber() == secuencia_;
    }

    // The system asks for our text for the program that has the clipboard open.
    void entregar(UINT formato) {
        if (formato != CF_UNICODETEXT || !texto_) return;
        const std::size_t bytes = (texto_->size() + 1) * sizeof(wchar_t);
        HGLOBAL bloque = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!bloque) return;
        std::memcpy(GlobalLock(bloque), texto_->c_str(), bytes);
        GlobalUnlock(bloque);
        if (!SetClipboardData(CF_UNICODETEXT, bloque)) {
            GlobalFree(bloque);
            return;
        }
        // The rendered text is part of our content, whatever the system does with the count.
        secuencia_ = GetClipboardSequenceNumber();
        HWND quien = GetOpenClipboardWindow();
        if (quien == ventana_) return;
        Entrega e;
        e.numero = entregas_.fetch_add(1) + 1;
        e.cuando = Reloj::now();
        // A program that opens the clipboard without a window cannot be told apart: it counts as the
        // target, as monitoring programs open it with a window of their own.
        DWORD de = 0, primer_plano = 0;
        if (quien) GetWindowThreadProcessId(quien, &de);
        if (HWND frente = GetForegroundWindow()) GetWindowThreadProcessId(frente, &primer_plano);
        e.objetivo = !quien || (de != 0 && de == primer_plano);
        vistas_.push_back(e);
        if (vistas_.size() > 16) vistas_.pop_front();
        programar();
    }

    // The window goes: what we offer is handed over, so that it outlives us.
    void entregar_todo() {
        if (!texto_ || !OpenClipboard(ventana_)) return;
        if (GetClipboardOwner() == ventana_) entregar(CF_UNICODETEXT);
        CloseClipboard();
    }

    void perdido() {
        propio_ = false;
        texto_.reset();
    }

    // When the pending restore falls due; nothing when none is pending.
    std::optional<Reloj::time_point> momento() const {
        if (!restauracion_) return std::nullopt;
        const Restauracion& r = *restauracion_;
        for (auto i = vistas_.rbegin(); i != vistas_.rend(); ++i) {
            if (i->numero <= r.desde) break;
            if (i->objetivo) return std::max(r.inicio + r.minimo, i->cuando + TRAS_ENTREGA);
        }
        return r.inicio + SIN_ENTREGA;
    }

    void programar() {
        const auto t = momento();
        if (!t) {
            KillTimer(ventana_, TEMPORIZADOR);
            return;
        }
        const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(*t - Reloj::now()).count();
        SetTimer(ventana_, TEMPORIZADOR, static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, resto + 1)),
                 nullptr);
    }

    void al_temporizador() {
        const auto t = momento();
        if (t && Reloj::now() < *t) {
            programar();
            return;
        }
        KillTimer(ventana_, TEMPORIZADOR);
        if (!restauracion_) return;
        ContenidoPortapapeles guardado = std::move(restauracion_->guardado);
        restauracion_.reset();
        // Another program's copy since the paste stays where it is.
        if (sigue_siendo_nuestro()) (void)poner_aqui(guardado);
    }

    std::thread hilo_;
    std::thread::id id_hilo_;
    std::mutex m_;  // guards ventana_ for other threads and cola_
    HWND ventana_ = nullptr;
    std::deque<std::function<void()>> cola_;
    std::atomic<std::uint64_t> entregas_{0};

    // Touched only on the clipboard's thread.
    std::optional<std::wstring> texto_;  // what we offer, until someone empties the clipboard
    bool propio_ = false;
    DWORD secuencia_ = 0;
    std::deque<Entrega> vistas_;
    std::optional<Restauracion> restauracion_;
};

}  // namespace

Resultado<std::unique_ptr<Portapapeles>> crear_portapapeles_win32() {
    auto p = std::make_unique<PortapapelesWin32>();
    if (auto h = p->arrancar(); !h) return fallo(h.error());
    return std::unique_ptr<Portapapeles>(std::move(p));
}
