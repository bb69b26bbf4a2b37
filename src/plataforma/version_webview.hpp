#pragma once

#include <optional>
#include <string>

// The version of the web-view runtime installed on disk (not the one loaded in this process), so that an
// update installed while the program runs can be noticed.
class VersionWebview {
public:
    virtual ~VersionWebview() = default;
    // Absent on any failure. Callable from any thread; may read files.
    virtual std::optional<std::string> version_webview() = 0;
};
