// Rows of the control-file reader's table: F3 data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"

void defineRowsF3() {}
