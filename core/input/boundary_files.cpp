#include "core/input/boundary_files.h"

void readCyclicFile() {}
void readInflowFile() {}
void readInspaceFile() {}
