#include "plataforma/windows/detalle/icono_rgba.hpp"

namespace detalle {

HICON icono_de_rgba(std::span<const std::uint8_t> rgba, int lado) {
    if (lado <= 0 || rgba.size() < static_cast<std::size_t>(lado) * lado * 4) return nullptr;
    BITMAPV5HEADER bh{};
    bh.bV5Size = sizeof bh;
    bh.bV5Width = lado;
    bh.bV5Height = -lado;  // rows top to bottom
    bh.bV5Planes = 1;
    bh.bV5BitCount = 32;
    bh.bV5Compression = BI_BITFIELDS;
    bh.bV5RedMask = 0x00FF0000;
    bh.bV5GreenMask = 0x0000FF00;
    bh.bV5BlueMask = 0x000000FF;
    bh.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bh), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (!color) return nullptr;
    auto* px = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(lado) * lado; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        px[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    HBITMAP mascara = CreateBitmap(lado, lado, 1, 1, nullptr);
    ICONINFO ii{TRUE, 0, 0, mascara, color};
    HICON h = CreateIconIndirect(&ii);
    DeleteObject(mascara);
    DeleteObject(color);
    return h;
}

HICON icono_del_programa(int lado) {
    return static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, lado, lado, LR_DEFAULTCOLOR));
}

}  // namespace detalle
