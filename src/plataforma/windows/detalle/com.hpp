#pragma once

#include <objbase.h>

namespace detalle {

// COM on the calling thread for the object's lifetime; a thread that already has it keeps its own.
class HiloCom {
public:
    HiloCom() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~HiloCom() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HiloCom(const HiloCom&) = delete;
    HiloCom& operator=(const HiloCom&) = delete;

private:
    HRESULT hr_;
};

// One reference to a COM object, released with the holder.
template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** dir() { return &p_; }
    void** vdir() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

}  // namespace detalle
