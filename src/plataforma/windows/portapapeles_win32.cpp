#include "plataforma/windows/portapapeles_win32.hpp"

#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

// Another program may hold the clipboard open for a moment (a clipboard manager reading our text).
constexpr int INTENTOS_ABRIR = 40;
constexpr int PAUSA_ABRIR_MS = 5;

// The clipboard open on this thread for the lifetime of the object.
class Abierto {
public:
    Abierto() {
        for (int i = 0; i < INTENTOS_ABRIR && !abierto_; ++i) {
            abierto_ = OpenClipboard(nullptr) != 0;
            if (!abierto_) {
                error_ = GetLastError();
                std::this_thread::sleep_for(std::chrono::milliseconds(PAUSA_ABRIR_MS));
            }
        }
    }
    ~Abierto() {
        if (abierto_) CloseClipboard();
    }
    explicit operator bool() const { return abierto_; }
    std::string error() const { return "no se pudo abrir el portapapeles: " + detalle::texto_error_windows(error_); }

private:
    bool abierto_ = false;
    DWORD error_ = 0;
};

class PortapapelesWin32 final : public Portapapeles {
public:
    using Portapapeles::escribir;

    Resultado<std::string> leer() override {
        std::lock_guard l(m_);
        Abierto abierto;
        if (!abierto) return fallo(abierto.error());
        HANDLE datos = GetClipboardData(CF_UNICODETEXT);
        if (!datos) return fallo("el portapapeles no tiene texto");
        const auto* texto = static_cast<const wchar_t*>(GlobalLock(datos));
        if (!texto) return fallo("el portapapeles no tiene texto");
        // The text ends at its terminator, or at the end of the block for a holder that left none.
        const std::size_t capacidad = GlobalSize(datos) / sizeof(wchar_t);
        std::size_t n = 0;
        while (n < capacidad && texto[n] != L'\0') ++n;
        std::string utf8 = detalle::de_ancho(std::wstring_view(texto, n));
        GlobalUnlock(datos);
        return utf8;
    }

    // Only the Unicode text is kept, under its standard format's number.
    Resultado<ContenidoPortapapeles> guardar() override {
        ContenidoPortapapeles c;
        auto texto = leer();
        if (texto) c.formatos.push_back({std::to_string(CF_UNICODETEXT), std::move(texto.valor())});
        return c;
    }

    std::uint64_t cambios() override { return GetClipboardSequenceNumber(); }

    Hecho reponer(const ContenidoPortapapeles& contenido) override {
        for (const auto& f : contenido.formatos)
            if (f.nombre == std::to_string(CF_UNICODETEXT)) return escribir(f.datos, ClaseTexto::Corriente);
        return {};
    }

    Hecho escribir(const std::string& texto, ClaseTexto) override {
        const std::wstring ancho = detalle::a_ancho(texto);
        const std::size_t bytes = (ancho.size() + 1) * sizeof(wchar_t);
        HGLOBAL bloque = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!bloque) return fallo("no hay memoria para el texto del portapapeles");
        std::memcpy(GlobalLock(bloque), ancho.c_str(), bytes);
        GlobalUnlock(bloque);
        std::lock_guard l(m_);
        Abierto abierto;
        if (!abierto) {
            GlobalFree(bloque);
            return fallo(abierto.error());
        }
        if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, bloque)) {
            const DWORD error = GetLastError();
            GlobalFree(bloque);
            return fallo("el portapapeles no aceptó el texto: " + detalle::texto_error_windows(error));
        }
        // The system owns the block from here on.
        return {};
    }

    std::uint64_t entregas() override { return 0; }

    // Windows hands the text over whole and does not show when, so the restore follows a fixed wait.
    void restaurar_tras_pegado(std::uint64_t, ContenidoPortapapeles guardado, int espera_ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(espera_ms));
        if (!guardado.vacio()) (void)reponer(guardado);
    }

    std::optional<ContenidoPortapapeles> retomar_restauracion() override { return std::nullopt; }

    Resultado<std::string> leer_seleccion_primaria() override { return fallo("Windows no tiene una selección aparte"); }
    Hecho escribir_seleccion(const std::string&) override { return fallo("Windows no tiene una selección aparte"); }

private:
    std::mutex m_;
};

}  // namespace

Resultado<std::unique_ptr<Portapapeles>> crear_portapapeles_win32() {
    return std::unique_ptr<Portapapeles>(std::make_unique<PortapapelesWin32>());
}
