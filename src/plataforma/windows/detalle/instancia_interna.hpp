#pragma once

// Lets go of the single instance (its mutex and pipe) so that a restarted copy can take it while this
// process still runs. Waits a short while for the pipe thread to stop. Any thread; harmless when this
// process is not the running instance.
void soltar_instancia();
