// Under wine the C runtime would parse TZ=Europe/Madrid as a Windows zone string and get it wrong; without
// TZ it asks the system, whose zone wine takes from the same variable on the Unix side.
#ifdef _WIN32
#include <cstdlib>
#include <ctime>

namespace {
const bool zona_lista = [] {
    _putenv("TZ=");
    _tzset();
    return true;
}();
}  // namespace
#endif
