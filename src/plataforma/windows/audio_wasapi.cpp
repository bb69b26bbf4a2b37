#include "plataforma/windows/audio_wasapi.hpp"

#include "plataforma/windows/detalle/com.hpp"
#include "plataforma/windows/detalle/texto_ancho.hpp"

#include <windows.h>
#include <initguid.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <future>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t FRECUENCIA_PEDIDA = 16000;
constexpr REFERENCE_TIME BUFER_100NS = 2000000;  // 200 ms
constexpr DWORD SONDEO_MS = 10;
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT: mingw-w64 10.0's headers only declare it, and only libksguid, which
// the program does not link, defines it. This copy can go if the program links libksguid.
constexpr GUID SUBTIPO_FLOTANTE = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

using detalle::Com;

std::string texto_hr(const char* que, HRESULT hr) {
    return std::string(que) + ": " + detalle::texto_error_windows(static_cast<unsigned long>(hr));
}

WAVEFORMATEX formato_pedido() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = FRECUENCIA_PEDIDA;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = FRECUENCIA_PEDIDA * 2;
    return f;
}

constexpr DWORD CONVERSION = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;

// The default capture device's client, not yet initialised.
Resultado<IAudioClient*> cliente_por_defecto() {
    Com<IMMDeviceEnumerator> enumerador;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  enumerador.vdir());
    if (FAILED(hr)) return fallo(texto_hr("el sistema de audio no respondió", hr));
    Com<IMMDevice> dispositivo;
    hr = enumerador->GetDefaultAudioEndpoint(eCapture, eConsole, dispositivo.dir());
    if (FAILED(hr) || !dispositivo.get()) return fallo("no hay micrófono disponible");
    IAudioClient* cliente = nullptr;
    hr = dispositivo->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&cliente));
    if (FAILED(hr)) return fallo(texto_hr("el micrófono no se pudo abrir", hr));
    return cliente;
}

bool es_flotante(const WAVEFORMATEX& f) {
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return true;
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= 22)
        return reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat == SUBTIPO_FLOTANTE;
    return false;
}

// Initialises the client with the layout asked for: 16 kHz mono converted by the system, or the mix
// format itself. Returns the format the packets come in.
Resultado<bool> inicializar(IAudioClient& cliente, const ConfigEntrada& config, bool& flotante) {
    if (config.canales == 1 && config.frecuencia == FRECUENCIA_PEDIDA) {
        WAVEFORMATEX f = formato_pedido();
        const HRESULT hr = cliente.Initialize(AUDCLNT_SHAREMODE_SHARED, CONVERSION, BUFER_100NS, 0, &f, nullptr);
        if (SUCCEEDED(hr)) {
            flotante = false;
            return true;
        }
    }
    WAVEFORMATEX* mezcla = nullptr;
    HRESULT hr = cliente.GetMixFormat(&mezcla);
    if (FAILED(hr)) return fallo(texto_hr("el micrófono no dio su formato", hr));
    const bool coincide = mezcla->nChannels == config.canales && mezcla->nSamplesPerSec == config.frecuencia;
    flotante = es_flotante(*mezcla);
    const bool entero16 = !flotante && mezcla->wBitsPerSample == 16;
    if (coincide && (flotante || entero16))
        hr = cliente.Initialize(AUDCLNT_SHAREMODE_SHARED, 0, BUFER_100NS, 0, mezcla, nullptr);
    CoTaskMemFree(mezcla);
    if (!coincide) return fallo("el micrófono no admite el formato pedido");
    if (!flotante && !entero16) return fallo("el micrófono da un formato que no se sabe leer");
    if (FAILED(hr)) return fallo(texto_hr("el micrófono no se pudo iniciar", hr));
    return true;
}

class FlujoWasapi final : public FlujoEntrada {
public:
    FlujoWasapi(AlRecibirAudio al_recibir, AlFallarAudio al_fallar)
        : al_recibir_(std::move(al_recibir)), al_fallar_(std::move(al_fallar)),
          parar_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~FlujoWasapi() override {
        if (parar_) SetEvent(parar_);
        if (hilo_.joinable()) hilo_.join();
        if (parar_) CloseHandle(parar_);
    }

    Hecho arrancar(const ConfigEntrada& config) {
        if (!parar_) return fallo("no se pudo crear el aviso de parada del micrófono");
        auto resultado = arranque_.get_future();
        try {
            hilo_ = std::thread([this, config] { correr(config, arranque_); });
        } catch (const std::system_error&) {
            return fallo("no se pudo crear el hilo del micrófono");
        }
        return resultado.get();
    }

private:
    void correr(const ConfigEntrada& config, std::promise<Hecho>& arranque) {
        detalle::HiloCom com;
        auto creado = cliente_por_defecto();
        if (!creado) {
            arranque.set_value(fallo(creado.error()));
            return;
        }
        Com<IAudioClient> cliente;
        *cliente.dir() = *creado;
        bool flotante = false;
        auto iniciado = inicializar(*cliente.get(), config, flotante);
        if (!iniciado) {
            arranque.set_value(fallo(iniciado.error()));
            return;
        }
        Com<IAudioCaptureClient> captura;
        HRESULT hr = cliente->GetService(__uuidof(IAudioCaptureClient), captura.vdir());
        if (SUCCEEDED(hr)) hr = cliente->Start();
        if (FAILED(hr)) {
            arranque.set_value(fallo(texto_hr("el micrófono no arrancó", hr)));
            return;
        }
        const std::size_t canales = config.canales;
        arranque.set_value(Hecho{});
        std::vector<float> muestras;
        while (WaitForSingleObject(parar_, SONDEO_MS) == WAIT_TIMEOUT) {
            hr = leer_paquetes(*captura.get(), canales, flotante, muestras);
            if (FAILED(hr)) {
                al_fallar_(texto_hr("el micrófono dejó de dar sonido", hr));
                break;
            }
        }
        cliente->Stop();
    }

    HRESULT leer_paquetes(IAudioCaptureClient& captura, std::size_t canales, bool flotante,
                          std::vector<float>& muestras) {
        UINT32 paquete = 0;
        HRESULT hr;
        while (SUCCEEDED(hr = captura.GetNextPacketSize(&paquete)) && paquete > 0) {
            BYTE* datos = nullptr;
            UINT32 cuadros = 0;
            DWORD banderas = 0;
            hr = captura.GetBuffer(&datos, &cuadros, &banderas, nullptr, nullptr);
            if (FAILED(hr)) return hr;
            const std::size_t n = static_cast<std::size_t>(cuadros) * canales;
            muestras.assign(n, 0.0f);
            if (!(banderas & AUDCLNT_BUFFERFLAGS_SILENT)) {
                if (flotante) {
                    const auto* f = reinterpret_cast<const float*>(datos);
                    muestras.assign(f, f + n);
                } else {
                    const auto* s = reinterpret_cast<const std::int16_t*>(datos);
                    for (std::size_t i = 0; i < n; ++i) muestras[i] = static_cast<float>(s[i]) / 32768.0f;
                }
            }
            captura.ReleaseBuffer(cuadros);
            if (n > 0) al_recibir_(muestras.data(), n);
        }
        return hr;
    }

    AlRecibirAudio al_recibir_;
    AlFallarAudio al_fallar_;
    HANDLE parar_;
    std::promise<Hecho> arranque_;
    std::thread hilo_;
};

class MicrofonoWasapi final : public Microfono {
public:
    Resultado<ConfigEntrada> configuracion() override {
        detalle::HiloCom com;
        auto creado = cliente_por_defecto();
        if (!creado) return fallo(creado.error());
        Com<IAudioClient> cliente;
        *cliente.dir() = *creado;
        // A throw-away client tells whether the system converts to 16 kHz mono for this device.
        WAVEFORMATEX f = formato_pedido();
        if (SUCCEEDED(cliente->Initialize(AUDCLNT_SHAREMODE_SHARED, CONVERSION, BUFER_100NS, 0, &f, nullptr)))
            return ConfigEntrada{1, FRECUENCIA_PEDIDA};
        WAVEFORMATEX* mezcla = nullptr;
        const HRESULT hr = cliente->GetMixFormat(&mezcla);
        if (FAILED(hr)) return fallo(texto_hr("el micrófono no dio su formato", hr));
        ConfigEntrada c{mezcla->nChannels, static_cast<std::uint32_t>(mezcla->nSamplesPerSec)};
        CoTaskMemFree(mezcla);
        return c;
    }

    Resultado<std::unique_ptr<FlujoEntrada>> abrir(const ConfigEntrada& configuracion, AlRecibirAudio al_recibir,
                                                   AlFallarAudio al_fallar) override {
        if (configuracion.canales == 0 || configuracion.frecuencia == 0) return fallo("formato de micrófono vacío");
        auto flujo = std::make_unique<FlujoWasapi>(std::move(al_recibir), std::move(al_fallar));
        Hecho arrancado = flujo->arrancar(configuracion);
        if (!arrancado) return fallo(arrancado.error());
        return std::unique_ptr<FlujoEntrada>(std::move(flujo));
    }
};

}  // namespace

std::unique_ptr<Microfono> crear_microfono_wasapi() { return std::make_unique<MicrofonoWasapi>(); }
