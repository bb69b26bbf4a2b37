#pragma once

#include <memory>
#include <optional>
#include <string>

// The icon the desktop associates with a program file, as the bytes of a PNG file (8-bit RGBA at
// the icon's own size). Any thread; the lookup itself runs on the UI thread when one exists.
class IconosPrograma {
public:
    virtual ~IconosPrograma() = default;
    // Nothing when the file has no icon or the icon cannot be read.
    virtual std::optional<std::string> png_de_programa(const std::string& ruta) = 0;
};
