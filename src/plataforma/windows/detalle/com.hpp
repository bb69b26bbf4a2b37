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

}  // namespace detalle
