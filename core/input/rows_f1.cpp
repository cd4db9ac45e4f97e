// Rows of the control-file reader's table: F1 data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"

void defineRowsF1() {}
