#pragma once

// The few UI Automation client interfaces the focused-field code calls. The mingw-w64 headers of this
// tool chain (10.0: uiautomationclient.h has only the type and pattern numbers) declare none of them, so
// they are declared here: every slot up to the last one used, in the system's order, so that a call
// reaches the right entry of the real object's table. Slots we never call have a stub body: the
// declarations stay short, and a test's fake overrides only what it answers. This file can go once the
// tool chain's headers declare these interfaces.

#include <windows.h>
#include <oaidl.h>
#include <unknwn.h>

namespace detalle::uia {

constexpr long TIPO_COMBO = 50003;      // UIA_ComboBoxControlTypeId
constexpr long TIPO_EDICION = 50004;    // UIA_EditControlTypeId
constexpr long TIPO_DOCUMENTO = 50030;  // UIA_DocumentControlTypeId
constexpr long PATRON_VALOR = 10002;    // UIA_ValuePatternId
constexpr long PATRON_TEXTO = 10014;    // UIA_TextPatternId

// CLSID_CUIAutomation and the interfaces' IIDs.
constexpr CLSID CLSID_AUTOMATIZACION = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID IID_AUTOMATIZACION = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID IID_ELEMENTO = {0xd22108aa, 0x8ac5, 0x49a5, {0x83, 0x7b, 0x37, 0xbb, 0xb3, 0xd7, 0x59, 0x1e}};
constexpr IID IID_PATRON_VALOR = {0xa94cd8b1, 0x0844, 0x4cd6, {0x9d, 0x2d, 0x64, 0x05, 0x37, 0xab, 0x39, 0xe9}};
constexpr IID IID_PATRON_TEXTO = {0x32eba289, 0x3583, 0x42c9, {0x9c, 0x59, 0x3b, 0x6d, 0x9a, 0x1e, 0x9b, 0x6a}};
constexpr IID IID_RANGO_TEXTO = {0xa543cc6a, 0xf4ae, 0x494b, {0x82, 0x39, 0xc8, 0x14, 0x48, 0x11, 0x87, 0xa8}};

// clang-format off
#define SIBRA_UIA_HUECO(n) \
    virtual HRESULT STDMETHODCALLTYPE hueco_##n() { return E_NOTIMPL; }

// IUIAutomationTextRange, up to GetText.
struct RangoTexto : IUnknown {
    SIBRA_UIA_HUECO(0) SIBRA_UIA_HUECO(1) SIBRA_UIA_HUECO(2) SIBRA_UIA_HUECO(3) SIBRA_UIA_HUECO(4)
    SIBRA_UIA_HUECO(5) SIBRA_UIA_HUECO(6) SIBRA_UIA_HUECO(7) SIBRA_UIA_HUECO(8)
    virtual HRESULT STDMETHODCALLTYPE GetText(int /*maximo*/, BSTR* /*texto*/) { return E_NOTIMPL; }
};

// IUIAutomationTextPattern, up to get_DocumentRange.
struct PatronTexto : IUnknown {
    SIBRA_UIA_HUECO(0) SIBRA_UIA_HUECO(1) SIBRA_UIA_HUECO(2) SIBRA_UIA_HUECO(3)
    virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(RangoTexto** /*rango*/) { return E_NOTIMPL; }
};

// IUIAutomationValuePattern, up to get_CurrentIsReadOnly.
struct PatronValor : IUnknown {
    SIBRA_UIA_HUECO(0)
    virtual HRESULT STDMETHODCALLTYPE get_CurrentValue(BSTR* /*valor*/) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsReadOnly(BOOL* /*solo_lectura*/) { return E_NOTIMPL; }
};

// IUIAutomationElement, up to get_CurrentNativeWindowHandle.
struct Elemento : IUnknown {
    SIBRA_UIA_HUECO(0)
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** /*id*/) { return E_NOTIMPL; }
    SIBRA_UIA_HUECO(2) SIBRA_UIA_HUECO(3) SIBRA_UIA_HUECO(4) SIBRA_UIA_HUECO(5) SIBRA_UIA_HUECO(6)
    SIBRA_UIA_HUECO(7) SIBRA_UIA_HUECO(8) SIBRA_UIA_HUECO(9) SIBRA_UIA_HUECO(10) SIBRA_UIA_HUECO(11)
    SIBRA_UIA_HUECO(12)
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPattern(long /*patron*/, IUnknown** /*objeto*/) { return E_NOTIMPL; }
    SIBRA_UIA_HUECO(14) SIBRA_UIA_HUECO(15) SIBRA_UIA_HUECO(16)
    virtual HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int* /*pid*/) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE get_CurrentControlType(long* /*tipo*/) { return E_NOTIMPL; }
    SIBRA_UIA_HUECO(19) SIBRA_UIA_HUECO(20) SIBRA_UIA_HUECO(21) SIBRA_UIA_HUECO(22) SIBRA_UIA_HUECO(23)
    SIBRA_UIA_HUECO(24) SIBRA_UIA_HUECO(25) SIBRA_UIA_HUECO(26) SIBRA_UIA_HUECO(27) SIBRA_UIA_HUECO(28)
    SIBRA_UIA_HUECO(29) SIBRA_UIA_HUECO(30) SIBRA_UIA_HUECO(31)
    virtual HRESULT STDMETHODCALLTYPE get_CurrentIsPassword(BOOL* /*es*/) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE get_CurrentNativeWindowHandle(HWND* /*ventana*/) { return E_NOTIMPL; }
};

// IUIAutomation, up to GetFocusedElement.
struct Automatizacion : IUnknown {
    SIBRA_UIA_HUECO(0) SIBRA_UIA_HUECO(1) SIBRA_UIA_HUECO(2) SIBRA_UIA_HUECO(3) SIBRA_UIA_HUECO(4)
    virtual HRESULT STDMETHODCALLTYPE GetFocusedElement(Elemento** /*elemento*/) { return E_NOTIMPL; }
};

#undef SIBRA_UIA_HUECO
// clang-format on

}  // namespace detalle::uia
