#pragma once

// COM objects of our own for the WebView2 SDK: the completion and event handlers it calls back, and
// the environment options. The SDK's headers come with the generated __uuidof declarations.

#include "webview2_iid.h"

#include <objbase.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

namespace webview2 {

using Microsoft::WRL::ComPtr;

// A reference-counted COM object implementing the one interface I (and IUnknown).
template <class I>
class ObjetoCom : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objeto) override {
        if (!objeto) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(I)) {
            *objeto = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *objeto = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++cuenta_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --cuenta_;
        if (n == 0) delete this;
        return n;
    }

protected:
    virtual ~ObjetoCom() = default;

private:
    std::atomic<ULONG> cuenta_{1};
};

// A handler interface I whose Invoke takes A...: calls `f`. What `f` throws stops here.
template <class I, class... A>
class Manejador final : public ObjetoCom<I> {
public:
    explicit Manejador(std::function<HRESULT(A...)> f) : f_(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE Invoke(A... a) override {
        // A handler may unregister itself (closing its view): it lives until its call has returned.
        this->AddRef();
        HRESULT hr = E_UNEXPECTED;
        try {
            hr = f_ ? f_(a...) : S_OK;
        } catch (...) {
        }
        this->Release();
        return hr;
    }

private:
    std::function<HRESULT(A...)> f_;
};

// manejador<Interfaz, Argumentos...>(f)
template <class I, class... A, class F>
ComPtr<I> manejador(F f) {
    ComPtr<I> p;
    p.Attach(new Manejador<I, A...>(std::function<HRESULT(A...)>(std::move(f))));
    return p;
}

// A text the SDK frees with CoTaskMemFree.
inline HRESULT copiar_texto(const std::wstring& texto, LPWSTR* salida) {
    if (!salida) return E_POINTER;
    const std::size_t bytes = (texto.size() + 1) * sizeof(wchar_t);
    *salida = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*salida) return E_OUTOFMEMORY;
    std::copy(texto.c_str(), texto.c_str() + texto.size() + 1, *salida);
    return S_OK;
}

// Takes a text the SDK gave us (CoTaskMemAlloc'd) and frees it.
inline std::wstring tomar_texto(LPWSTR texto) {
    std::wstring t = texto ? texto : L"";
    if (texto) CoTaskMemFree(texto);
    return t;
}

}  // namespace webview2
