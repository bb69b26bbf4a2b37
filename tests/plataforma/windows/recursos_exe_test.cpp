// What Explorer, the taskbar and "Apps" read of sibra.exe: its version resource and its icon group, read
// back from the built file the way the shell reads them.
#include "apoyo_windows.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::wstring valor_version(const std::vector<char>& datos, const std::wstring& nombre) {
    void* texto = nullptr;
    UINT largo = 0;
    const std::wstring ruta = L"\\StringFileInfo\\0c0a04b0\\" + nombre;
    if (!VerQueryValueW(datos.data(), ruta.c_str(), &texto, &largo) || !texto) return L"<ninguno>";
    return std::wstring(static_cast<const wchar_t*>(texto));
}

TEST(RecursosExe, LaVersionDiceSibra105DeTelmoraYQueVistaLleva) {
    const fs::path exe = SIBRA_EJECUTABLE;
    DWORD nada = 0;
    const DWORD tamano = GetFileVersionInfoSizeW(exe.c_str(), &nada);
    ASSERT_GT(tamano, 0u) << "sibra.exe no tiene recurso de versión";
    std::vector<char> datos(tamano);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, tamano, datos.data()));

    VS_FIXEDFILEINFO* fijo = nullptr;
    UINT largo = 0;
    ASSERT_TRUE(VerQueryValueW(datos.data(), L"\\", reinterpret_cast<void**>(&fijo), &largo));
    ASSERT_EQ(fijo->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fijo->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
    EXPECT_EQ(fijo->dwFileVersionLS, MAKELONG(0, 5));  // .5.0
    EXPECT_EQ(fijo->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fijo->dwProductVersionLS, MAKELONG(0, 5));
    EXPECT_EQ(fijo->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* traduccion = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(datos.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&traduccion), &largo));
    ASSERT_GE(largo, 4u);
    EXPECT_EQ(traduccion[0], 0x0c0a);
    EXPECT_EQ(traduccion[1], 1200);

    const struct {
        const wchar_t* nombre;
        const wchar_t* esperado;
    } casos[] = {
        {L"ProductName", L"Sibra"},    {L"FileDescription", L"Sibra"}, {L"FileVersion", L"1.0.5"},
        {L"ProductVersion", L"1.0.5"}, {L"CompanyName", L"telmora"},
    };
    for (const auto& c : casos) EXPECT_EQ(valor_version(datos, c.nombre), c.esperado) << utf8(c.nombre);
    const std::wstring vista = valor_version(datos, L"VistaWeb");
    if (SIBRA_VISTA_WEBVIEW2) EXPECT_EQ(vista.rfind(L"WebView2 1.", 0), 0u) << utf8(vista);
    else EXPECT_EQ(vista, L"sustituta");
}

#pragma pack(push, 2)
struct EntradaGrupo {
    BYTE ancho, alto, colores, reservado;
    WORD planos, bits;
    DWORD tamano;
    WORD id;
};
struct Grupo {
    WORD reservado, tipo, cuantas;
    EntradaGrupo entradas[1];
};
#pragma pack(pop)

TEST(RecursosExe, ElGrupoDeIconosTraeSeisImagenesDe32BitsQueCarganASuTamano) {
    HMODULE m = LoadLibraryExW(fs::path(SIBRA_EJECUTABLE).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(m);
    HRSRC recurso = FindResourceW(m, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
    ASSERT_TRUE(recurso) << "sibra.exe no tiene el grupo de iconos 1";
    const auto* grupo = static_cast<const Grupo*>(LockResource(LoadResource(m, recurso)));
    ASSERT_TRUE(grupo);
    std::vector<int> lados;
    for (WORD i = 0; i < grupo->cuantas; ++i) {
        const EntradaGrupo& e = grupo->entradas[i];
        lados.push_back(e.ancho == 0 ? 256 : e.ancho);
        EXPECT_EQ(e.ancho, e.alto);
        EXPECT_EQ(e.bits, 32) << "imagen de " << lados.back() << " px";
    }
    EXPECT_EQ(lados, (std::vector<int>{16, 24, 32, 48, 64, 256}));

    for (int lado : {16, 24, 32, 48, 64, 256}) {
        HICON icono = static_cast<HICON>(LoadImageW(m, MAKEINTRESOURCEW(1), IMAGE_ICON, lado, lado, LR_DEFAULTCOLOR));
        ASSERT_TRUE(icono) << lado;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icono, &info));
        BITMAP color{};
        ASSERT_TRUE(info.hbmColor);
        GetObjectW(info.hbmColor, sizeof color, &color);
        EXPECT_EQ(color.bmWidth, lado);
        EXPECT_EQ(color.bmHeight, lado);
        EXPECT_EQ(color.bmBitsPixel, 32) << lado;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icono);
        // The image the system picks for this size is the group's own, not a scaled neighbour.
        const int id = LookupIconIdFromDirectoryEx(reinterpret_cast<PBYTE>(const_cast<Grupo*>(grupo)), TRUE, lado, lado,
                                                   LR_DEFAULTCOLOR);
        bool propia = false;
        for (WORD i = 0; i < grupo->cuantas; ++i)
            if (grupo->entradas[i].id == id)
                propia = (grupo->entradas[i].ancho == 0 ? 256 : grupo->entradas[i].ancho) == lado;
        EXPECT_TRUE(propia) << lado;
    }
    FreeLibrary(m);
}

}  // namespace
