// Placeholder. Stops the run: run letter O.
#include "core/results/restart_files.h"
#include "core/model/pending_calls.h"

int readCompresFiles() {
    return notAvailable("readCompresFiles", 0, "run letter O (read the compres and fracres files)");
}
