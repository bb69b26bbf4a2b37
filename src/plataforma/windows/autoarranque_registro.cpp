// Start with Windows: the value "Sibra" of the current user's Run key holds the quoted path of the
// executable; the shell's StartupApproved entry, when the user switched the program off in the Task
// Manager, counts as off and is cleared when the program switches itself on.
#include "plataforma/autoarranque.hpp"

#include "plataforma/fabrica.hpp"
#include "plataforma/windows/base/texto_windows.hpp"

#include <windows.h>

namespace {

const wchar_t* const CLAVE_RUN = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const CLAVE_APROBADOS = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const wchar_t* const VALOR = L"Sibra";

std::string error_registro(const char* que, LSTATUS codigo) {
    return std::string(que) + ": " + texto_error_windows(static_cast<unsigned long>(codigo));
}

class AutoarranqueRegistro final : public Autoarranque {
public:
    explicit AutoarranqueRegistro(std::filesystem::path ejecutable) : orden_(L"\"" + ejecutable.wstring() + L"\"") {}

    Resultado<bool> activo() override {
        std::wstring valor(1024, L'\0');
        DWORD bytes = static_cast<DWORD>(valor.size() * sizeof(wchar_t));
        const LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, CLAVE_RUN, VALOR,
                                       RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, valor.data(),
                                       &bytes);
        if (r == ERROR_FILE_NOT_FOUND) return false;
        if (r != ERROR_SUCCESS) return fallo(error_registro("no se pudo leer el arranque con Windows", r));
        valor.resize(bytes / sizeof(wchar_t));
        while (!valor.empty() && valor.back() == L'\0') valor.pop_back();
        if (valor.empty()) return false;
        return !apagado_por_el_usuario();
    }

    Hecho activar() override {
        const LSTATUS r = RegSetKeyValueW(HKEY_CURRENT_USER, CLAVE_RUN, VALOR, REG_SZ, orden_.c_str(),
                                          static_cast<DWORD>((orden_.size() + 1) * sizeof(wchar_t)));
        if (r != ERROR_SUCCESS) return fallo(error_registro("no se pudo activar el arranque con Windows", r));
        RegDeleteKeyValueW(HKEY_CURRENT_USER, CLAVE_APROBADOS, VALOR);
        return {};
    }

    Hecho desactivar() override {
        const LSTATUS r = RegDeleteKeyValueW(HKEY_CURRENT_USER, CLAVE_RUN, VALOR);
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
            return fallo(error_registro("no se pudo desactivar el arranque con Windows", r));
        return {};
    }

private:
    // The first byte of the StartupApproved entry is odd when the user switched the program off.
    static bool apagado_por_el_usuario() {
        BYTE datos[16] = {};
        DWORD bytes = sizeof datos;
        if (RegGetValueW(HKEY_CURRENT_USER, CLAVE_APROBADOS, VALOR, RRF_RT_REG_BINARY, nullptr, datos, &bytes) !=
                ERROR_SUCCESS ||
            bytes == 0)
            return false;
        return (datos[0] & 1) != 0;
    }

    std::wstring orden_;
};

}  // namespace

std::unique_ptr<Autoarranque> crear_autoarranque(std::filesystem::path ejecutable) {
    return std::make_unique<AutoarranqueRegistro>(std::move(ejecutable));
}
