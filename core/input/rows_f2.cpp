// Rows of the control-file reader's table: F2 data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"

void defineRowsF2() {}
