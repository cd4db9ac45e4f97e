// Kept apart from the start-up run so that a window calling it does not
// bring the whole run (and every routine it reaches) into its program.
#include "core/run/run_control.h"

void viewOpenHook() {}
