#include "plataforma/windows/teclado_hook.hpp"

#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>

namespace {

// AltGr reaches the hook as a left Control with this scan code before the right Alt.
constexpr DWORD ESCANEO_CTRL_ALTGR = 0x21D;

class FuenteTecladoHook;
// The hook procedure has no user argument: the running source is found here.
std::atomic<FuenteTecladoHook*> fuente_activa{nullptr};

Tecla tecla_de(const KBDLLHOOKSTRUCT& k) {
    switch (k.vkCode) {
        case VK_LCONTROL: return k.scanCode == ESCANEO_CTRL_ALTGR ? Tecla::Otra : Tecla::CtrlIzquierdo;
        case VK_LMENU: return Tecla::AltIzquierdo;
        case VK_ESCAPE: return Tecla::Escape;
        case 'D': return Tecla::D;
        default: return Tecla::Otra;
    }
}

class FuenteTecladoHook final : public FuenteTeclado {
public:
    FuenteTecladoHook() : despertar_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~FuenteTecladoHook() override {
        if (despertar_) CloseHandle(despertar_);
    }

    Hecho ejecutar(OyenteTeclado& oyente) override {
        FuenteTecladoHook* libre = nullptr;
        if (!fuente_activa.compare_exchange_strong(libre, this)) return fallo("ya hay otro en marcha en este proceso");
        oyente_ = &oyente;
        retenida_ = false;
        HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &FuenteTecladoHook::proc, nullptr, 0);
        if (!hook) {
            const DWORD error = GetLastError();
            fuente_activa.store(nullptr);
            // The caller says what failed; this is the system's reason.
            return fallo(detalle::texto_error_windows(error));
        }
        using Reloj = std::chrono::steady_clock;
        auto proxima_revision = Reloj::now();
        bool revisando = false;
        while (!parar_.load()) {
            MSG m;
            // The hook procedure runs from inside these calls.
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            if (parar_.load()) break;
            const auto ahora = Reloj::now();
            const bool revisar = oyente.quiere_revision();
            if (revisar && !revisando) proxima_revision = ahora + std::chrono::milliseconds(REVISION_MS);
            revisando = revisar;
            DWORD espera = INFINITE;
            if (revisando) {
                if (ahora >= proxima_revision) {
                    oyente.al_revisar();
                    proxima_revision = ahora + std::chrono::milliseconds(REVISION_MS);
                }
                espera = static_cast<DWORD>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(proxima_revision - Reloj::now()).count() + 1);
            }
            // Without the wake-up event the stop is noticed within 50 ms.
            if (!despertar_ && espera > 50) espera = 50;
            MsgWaitForMultipleObjectsEx(despertar_ ? 1 : 0, despertar_ ? &despertar_ : nullptr, espera, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
        }
        UnhookWindowsHookEx(hook);
        retenida_ = false;
        oyente_ = nullptr;
        fuente_activa.store(nullptr);
        parar_.store(false);
        return {};
    }

    void detener() override {
        parar_.store(true);
        if (despertar_) SetEvent(despertar_);
    }

    bool esta_abajo(Tecla tecla) override {
        int vk = 0;
        if (tecla == Tecla::CtrlIzquierdo) vk = VK_LCONTROL;
        else if (tecla == Tecla::AltIzquierdo) vk = VK_LMENU;
        else if (tecla == Tecla::Escape) vk = VK_ESCAPE;
        else if (tecla == Tecla::D) vk = 'D';
        return vk != 0 && (GetAsyncKeyState(vk) & 0x8000) != 0;
    }

    void retener_d(bool retener) override { retenida_ = retener; }

private:
    // Runs on the source's thread for every key of the desktop: no I/O, no lock. Windows drops a
    // hook that is slow to answer, so the listener must be quick too.
    static LRESULT CALLBACK proc(int codigo, WPARAM mensaje, LPARAM datos) {
        FuenteTecladoHook* f = fuente_activa.load(std::memory_order_acquire);
        if (codigo < 0 || !f || !f->oyente_) return CallNextHookEx(nullptr, codigo, mensaje, datos);
        const bool abajo = mensaje == WM_KEYDOWN || mensaje == WM_SYSKEYDOWN;
        const bool arriba = mensaje == WM_KEYUP || mensaje == WM_SYSKEYUP;
        if (!abajo && !arriba) return CallNextHookEx(nullptr, codigo, mensaje, datos);
        const auto& k = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(datos);
        TransicionTecla t;
        t.tecla = tecla_de(k);
        t.abajo = abajo;
        t.inyectada = (k.flags & LLKHF_INJECTED) != 0;
        if (t.tecla == Tecla::CtrlIzquierdo) f->ctrl_abajo_ = abajo;
        if (t.tecla == Tecla::AltIzquierdo) f->alt_abajo_ = abajo;
        // A D typed while the combination is not held goes through even when the listener is late to
        // let go of it.
        const bool combinacion = f->ctrl_abajo_ && f->alt_abajo_;
        f->oyente_->al_tecla(t);
        if (t.tecla == Tecla::D && f->retenida_ && (combinacion || !abajo)) return 1;
        return CallNextHookEx(nullptr, codigo, mensaje, datos);
    }

    HANDLE despertar_ = nullptr;
    std::atomic<bool> parar_{false};
    OyenteTeclado* oyente_ = nullptr;
    // Touched only on the source's thread.
    bool retenida_ = false;
    bool ctrl_abajo_ = false;
    bool alt_abajo_ = false;
};

}  // namespace

std::unique_ptr<FuenteTeclado> crear_fuente_teclado_hook() { return std::make_unique<FuenteTecladoHook>(); }
