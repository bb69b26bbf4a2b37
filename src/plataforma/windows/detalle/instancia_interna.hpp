#pragma once

#include "comun/resultado.hpp"

#include <windows.h>

#include <string>

// Lets go of the single instance (its mutex and pipe) so that a restarted copy can take it while this
// process still runs. Waits a short while for the pipe thread to stop. Any thread; harmless when this
// process is not the running instance.
void soltar_instancia();

// A later launch believes the running instance only when the pipe's server process runs as `sid`, the
// launching user: the pipe namespace is shared by every user of the machine, and whoever made the pipe
// first under our name would otherwise get our requests and give the answers.
Hecho comprobar_servidor_instancia(HANDLE tubo, const std::wstring& sid);
