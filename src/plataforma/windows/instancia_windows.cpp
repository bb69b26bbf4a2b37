// One instance per user and session: a named mutex says who runs, a named pipe open to our own user only
// carries a later launch's request line to it.
#include "plataforma/instancia.hpp"

#include "plataforma/inspeccion.hpp"
#include "plataforma/windows/base/texto_windows.hpp"
#include "plataforma/windows/detalle/instancia_interna.hpp"

#include <windows.h>
#include <sddl.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr std::size_t PEDIDO_MAXIMO = 4096;
constexpr DWORD BUFER_TUBO = 4096;

std::string error_sistema() { return texto_error_windows(GetLastError()); }

// The user a process runs as, its SID as text.
Resultado<std::wstring> sid_de_proceso(HANDLE proceso) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(proceso, TOKEN_QUERY, &token)) return fallo("no se pudo leer el usuario: " + error_sistema());
    DWORD largo = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &largo);
    std::string bufer(largo, '\0');
    std::wstring texto;
    if (largo && GetTokenInformation(token, TokenUser, bufer.data(), largo, &largo)) {
        wchar_t* sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(bufer.data())->User.Sid, &sid)) {
            texto = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    if (texto.empty()) return fallo("no se pudo leer el usuario: " + error_sistema());
    return texto;
}

// The user's SID: it names the mutex and the pipe and is the one account the pipe lets in.
Resultado<std::wstring> sid_usuario() { return sid_de_proceso(GetCurrentProcess()); }

struct Nombres {
    std::wstring sid;
    std::wstring mutex;
    std::wstring tubo;
};

Resultado<Nombres> nombres() {
    auto sid = sid_usuario();
    if (!sid) return sid.fallo();
    DWORD sesion = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sesion);
    return Nombres{*sid, L"Local\\sibra-instancia-" + *sid,
                   L"\\\\.\\pipe\\sibra-instancia-" + *sid + L"-" + std::to_wstring(sesion)};
}

HANDLE crear_tubo(const Nombres& n, bool primero) {
    // Only our own user (and nobody over the network) may open it: whoever can write to it drives the
    // running instance.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = L"D:P(A;;GA;;;" + n.sid + L")";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES atributos{sizeof atributos, descriptor, FALSE};
    HANDLE tubo = CreateNamedPipeW(
        n.tubo.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (primero ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
        BUFER_TUBO, BUFER_TUBO, 0, &atributos);
    LocalFree(descriptor);
    return tubo;
}

// Waits for an overlapped operation, or for `parar`; false when it did not complete in `ms`.
bool esperar_operacion(HANDLE tubo, OVERLAPPED& op, HANDLE parar, DWORD ms, DWORD& hechos) {
    HANDLE eventos[2] = {op.hEvent, parar};
    const DWORD r = WaitForMultipleObjects(parar ? 2 : 1, eventos, FALSE, ms);
    if (r != WAIT_OBJECT_0) {
        CancelIo(tubo);
        GetOverlappedResult(tubo, &op, &hechos, TRUE);
        return false;
    }
    return GetOverlappedResult(tubo, &op, &hechos, FALSE) != 0;
}

// One line (without its line break), at most PEDIDO_MAXIMO bytes, within `ms`.
std::string leer_linea(HANDLE tubo, HANDLE parar, DWORD ms) {
    std::string linea;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    OVERLAPPED op{};
    op.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char bufer[512];
    while (linea.size() < PEDIDO_MAXIMO) {
        const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(limite -
                                                                                 std::chrono::steady_clock::now());
        if (resto.count() <= 0) break;
        ResetEvent(op.hEvent);
        DWORD leidos = 0;
        if (!ReadFile(tubo, bufer, sizeof bufer, &leidos, &op)) {
            if (GetLastError() != ERROR_IO_PENDING) break;
            if (!esperar_operacion(tubo, op, parar, static_cast<DWORD>(resto.count()), leidos)) break;
        }
        if (leidos == 0) break;
        linea.append(bufer, leidos);
        if (auto fin = linea.find('\n'); fin != std::string::npos) {
            linea.resize(fin);
            break;
        }
    }
    CloseHandle(op.hEvent);
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    return linea;
}

void escribir_todo(HANDLE tubo, const std::string& texto) {
    OVERLAPPED op{};
    op.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD escritos = 0;
    if (WriteFile(tubo, texto.data(), static_cast<DWORD>(texto.size()), &escritos, &op) ||
        GetLastError() == ERROR_IO_PENDING)
        esperar_operacion(tubo, op, nullptr, 2000, escritos);
    CloseHandle(op.hEvent);
}

// What the running instance holds. Never destroyed: its thread may run while the process ends.
struct Primaria {
    std::mutex candado;
    Nombres nombres;
    HANDLE mutex = nullptr;
    HANDLE tubo = INVALID_HANDLE_VALUE;  // the first pipe instance, made when the instance is claimed
    HANDLE parar = nullptr;
    HANDLE parado = nullptr;
    bool atendiendo = false;
};

Primaria*& primaria_actual() {
    static Primaria* p = nullptr;
    return p;
}
std::mutex& candado_primaria() {
    static std::mutex& m = *new std::mutex;
    return m;
}

void servir(Primaria* p, std::function<std::string(const std::string&)> al_pedido) {
    HANDLE tubo = p->tubo;
    OVERLAPPED op{};
    op.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    while (WaitForSingleObject(p->parar, 0) != WAIT_OBJECT_0) {
        if (tubo == INVALID_HANDLE_VALUE) tubo = crear_tubo(p->nombres, false);
        if (tubo == INVALID_HANDLE_VALUE) {
            if (WaitForSingleObject(p->parar, 100) == WAIT_OBJECT_0) break;
            continue;
        }
        ResetEvent(op.hEvent);
        bool conectado = ConnectNamedPipe(tubo, &op) != 0;
        if (!conectado) {
            const DWORD e = GetLastError();
            DWORD nada = 0;
            conectado = e == ERROR_PIPE_CONNECTED ||
                        (e == ERROR_IO_PENDING && esperar_operacion(tubo, op, p->parar, INFINITE, nada));
        }
        // The next instance listens before this client is served, so a launch never finds no pipe.
        HANDLE siguiente = crear_tubo(p->nombres, false);
        if (conectado) {
            const std::string pedido = leer_linea(tubo, p->parar, 2000);
            std::string respuesta;
            try {
                respuesta = al_pedido(pedido);
            } catch (...) {
                respuesta = "error";
            }
            escribir_todo(tubo, respuesta + "\n");
            FlushFileBuffers(tubo);
            DisconnectNamedPipe(tubo);
        }
        CloseHandle(tubo);
        tubo = siguiente;
    }
    if (tubo != INVALID_HANDLE_VALUE) CloseHandle(tubo);
    CloseHandle(op.hEvent);
    SetEvent(p->parado);
}

class InstanciaWindows final : public InstanciaUnica {
public:
    explicit InstanciaWindows(Primaria* p) : p_(p) {}
    // The mutex and the pipe stay until the process ends (or a restart lets go of them).

    void atender(std::function<std::string(const std::string&)> al_pedido) override {
        std::lock_guard candado(candado_primaria());
        if (p_->atendiendo) return;
        try {
            std::thread(servir, p_, std::move(al_pedido)).detach();
            p_->atendiendo = true;
        } catch (...) {
            // Without the thread later launches get no answer and report it themselves.
        }
    }

private:
    Primaria* p_;
};

Resultado<std::string> enviar(const Nombres& n, const std::string& pedido) {
    HANDLE tubo = INVALID_HANDLE_VALUE;
    DWORD e = 0;
    // Every instance of the pipe may be busy with another launch for a moment.
    for (int intento = 0; intento < 20 && tubo == INVALID_HANDLE_VALUE; ++intento) {
        tubo = CreateFileW(n.tubo.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
        if (tubo != INVALID_HANDLE_VALUE) break;
        e = GetLastError();
        if (e != ERROR_PIPE_BUSY) break;
        WaitNamedPipeW(n.tubo.c_str(), 100);
    }
    if (tubo == INVALID_HANDLE_VALUE)
        return fallo("no se pudo hablar con la instancia en marcha: " + texto_error_windows(e));
    if (auto suyo = comprobar_servidor_instancia(tubo, n.sid); !suyo) {
        CloseHandle(tubo);
        return suyo.fallo();
    }
    escribir_todo(tubo, pedido + "\n");
    std::string respuesta = leer_linea(tubo, nullptr, 10000);
    CloseHandle(tubo);
    return respuesta;
}

}  // namespace

Hecho comprobar_servidor_instancia(HANDLE tubo, const std::wstring& sid) {
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(tubo, &pid))
        return fallo("no se pudo saber quién atiende la instancia en marcha: " + error_sistema());
    HANDLE proceso = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!proceso) return fallo("no se pudo saber quién atiende la instancia en marcha: " + error_sistema());
    auto suyo = sid_de_proceso(proceso);
    CloseHandle(proceso);
    if (!suyo) return suyo.fallo();
    if (*suyo != sid) return fallo("la instancia en marcha es de otro usuario");
    return {};
}

Resultado<Reclamo> reclamar_instancia(const std::string& pedido) {
    auto n = nombres();
    if (!n) return n.fallo();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, n->mutex.c_str());
    if (mutex == nullptr) return fallo("no se pudo crear el candado de la instancia: " + error_sistema());
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        HANDLE tubo = crear_tubo(*n, true);
        if (tubo == INVALID_HANDLE_VALUE) {
            std::string e = error_sistema();
            CloseHandle(mutex);
            return fallo("no se pudo abrir el canal de la instancia: " + e);
        }
        auto* p = new Primaria;
        p->nombres = *n;
        p->mutex = mutex;
        p->tubo = tubo;
        p->parar = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        p->parado = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        {
            std::lock_guard candado(candado_primaria());
            primaria_actual() = p;
        }
        Reclamo r;
        r.primaria = std::make_unique<InstanciaWindows>(p);
        return r;
    }
    CloseHandle(mutex);
    // The running instance may hold the mutex before it listens: try for a few seconds.
    std::string ultimo;
    for (int intento = 0; intento < 50; ++intento) {
        auto respuesta = enviar(*n, pedido);
        if (respuesta) {
            Reclamo r;
            r.respuesta = *respuesta;
            return r;
        }
        ultimo = respuesta.error();
        Sleep(100);
    }
    return fallo(ultimo);
}

Resultado<std::string> pedir_a_instancia(const std::string& pedido) {
    auto n = nombres();
    if (!n) return n.fallo();
    return enviar(*n, pedido);
}

void soltar_instancia() {
    Primaria* p = nullptr;
    bool atendiendo = false;
    {
        std::lock_guard candado(candado_primaria());
        p = primaria_actual();
        primaria_actual() = nullptr;
        if (p) atendiendo = p->atendiendo;
    }
    if (!p) return;
    SetEvent(p->parar);
    if (atendiendo) {
        WaitForSingleObject(p->parado, 2000);
    } else if (p->tubo != INVALID_HANDLE_VALUE) {
        CloseHandle(p->tubo);
    }
    CloseHandle(p->mutex);
}
