// The icon the shell associates with a file, read back as 32-bit pixels and written as a PNG by WIC.
#include "plataforma/fabrica.hpp"
#include "plataforma/iconos_programa.hpp"
#include "plataforma/windows/base/texto_windows.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <wincodec.h>

#include <cstdint>
#include <vector>

namespace {

// The PNG of `ancho` x `alto` pixels in BGRA order, or nothing when the encoder fails.
std::optional<std::string> codificar_png(const std::vector<std::uint8_t>& bgra, int ancho, int alto) {
    std::optional<std::string> png;
    IWICImagingFactory* fabrica = nullptr;
    IWICBitmapEncoder* codificador = nullptr;
    IWICBitmapFrameEncode* cuadro = nullptr;
    IStream* flujo = nullptr;
    auto soltar = [](auto*& p) {
        if (p) p->Release();
        p = nullptr;
    };
    do {
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&fabrica))))
            break;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &flujo))) break;
        if (FAILED(fabrica->CreateEncoder(GUID_ContainerFormatPng, nullptr, &codificador))) break;
        if (FAILED(codificador->Initialize(flujo, WICBitmapEncoderNoCache))) break;
        if (FAILED(codificador->CreateNewFrame(&cuadro, nullptr)) || FAILED(cuadro->Initialize(nullptr))) break;
        if (FAILED(cuadro->SetSize(static_cast<UINT>(ancho), static_cast<UINT>(alto)))) break;
        WICPixelFormatGUID formato = GUID_WICPixelFormat32bppBGRA;
        if (FAILED(cuadro->SetPixelFormat(&formato)) || !IsEqualGUID(formato, GUID_WICPixelFormat32bppBGRA)) break;
        if (FAILED(cuadro->WritePixels(static_cast<UINT>(alto), static_cast<UINT>(ancho) * 4,
                                       static_cast<UINT>(bgra.size()), const_cast<BYTE*>(bgra.data()))))
            break;
        if (FAILED(cuadro->Commit()) || FAILED(codificador->Commit())) break;
        STATSTG info{};
        if (FAILED(flujo->Stat(&info, STATFLAG_NONAME))) break;
        std::string bytes(static_cast<std::size_t>(info.cbSize.QuadPart), '\0');
        LARGE_INTEGER cero{};
        ULONG leidos = 0;
        if (FAILED(flujo->Seek(cero, STREAM_SEEK_SET, nullptr)) ||
            FAILED(flujo->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &leidos)) || leidos != bytes.size())
            break;
        png = std::move(bytes);
    } while (false);
    soltar(cuadro);
    soltar(codificador);
    soltar(flujo);
    soltar(fabrica);
    return png;
}

// The colour bitmap of the icon at its own size; an icon without an alpha channel becomes opaque.
std::optional<std::string> png_de_icono(HICON icono) {
    ICONINFO info{};
    const bool hay_info = GetIconInfo(icono, &info) != 0;
    DestroyIcon(icono);
    if (!hay_info) return std::nullopt;
    std::optional<std::string> png;
    BITMAP mapa{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof mapa, &mapa) > 0 && mapa.bmWidth > 0 && mapa.bmHeight > 0) {
        const int ancho = mapa.bmWidth, alto = mapa.bmHeight;
        BITMAPINFO cabecera{};
        cabecera.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        cabecera.bmiHeader.biWidth = ancho;
        cabecera.bmiHeader.biHeight = -alto;  // rows from the top
        cabecera.bmiHeader.biPlanes = 1;
        cabecera.bmiHeader.biBitCount = 32;
        cabecera.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> pixeles(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto) * 4, 0);
        HDC pantalla = GetDC(nullptr);
        const int filas = GetDIBits(pantalla, info.hbmColor, 0, static_cast<UINT>(alto), pixeles.data(), &cabecera,
                                    DIB_RGB_COLORS);
        ReleaseDC(nullptr, pantalla);
        if (filas >= 1) {
            bool con_alfa = false;
            for (std::size_t i = 3; i < pixeles.size() && !con_alfa; i += 4) con_alfa = pixeles[i] != 0;
            if (!con_alfa)
                for (std::size_t i = 3; i < pixeles.size(); i += 4) pixeles[i] = 255;
            png = codificar_png(pixeles, ancho, alto);
        }
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return png;
}

class IconosWic final : public IconosPrograma {
public:
    std::optional<std::string> png_de_programa(const std::string& ruta) override {
        const std::wstring ancha = a_utf16(ruta);
        if (ancha.empty() || ancha.size() >= 128) return std::nullopt;
        // ExtractAssociatedIconW may write into its path buffer.
        wchar_t bufer[128] = {};
        ancha.copy(bufer, ancha.size());
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        WORD indice = 0;
        HICON icono = ExtractAssociatedIconW(nullptr, bufer, &indice);
        std::optional<std::string> png;
        if (icono && icono != reinterpret_cast<HICON>(-1)) png = png_de_icono(icono);
        if (SUCCEEDED(com)) CoUninitialize();
        return png;
    }
};

}  // namespace

std::unique_ptr<IconosPrograma> crear_iconos_programa() { return std::make_unique<IconosWic>(); }
