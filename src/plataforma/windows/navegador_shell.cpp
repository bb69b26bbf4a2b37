// The default browser through the shell's "open" verb.
#include "plataforma/navegador.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/base/texto_windows.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace {

class NavegadorShell final : public Navegador {
public:
    std::optional<int> abrir(const std::string& direccion) override {
        // Only web addresses: the shell would run a program or open a file given anything else.
        if (direccion.rfind("https://", 0) != 0 && direccion.rfind("http://", 0) != 0)
            return static_cast<int>(SE_ERR_NOASSOC);
        const std::wstring ancha = a_utf16(direccion);
        // Some handlers are COM objects: the calling thread needs COM, whoever that thread is.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const auto r = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", ancha.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (SUCCEEDED(com)) CoUninitialize();
        if (r > 32) return std::nullopt;
        return static_cast<int>(r);
    }
};

}  // namespace

std::unique_ptr<Navegador> crear_navegador() { return std::make_unique<NavegadorShell>(); }
