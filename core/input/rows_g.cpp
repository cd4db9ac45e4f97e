// Rows of the control-file reader's table: G data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"

void defineRowsG() {
    defineRow('G', 1, "dddd", {300, 300, 11, 1})
        .above(1, 3).above(2, 3).above(3, 1).range(4, 0, 50)
        .fails("Input error for G 1 in control");
}
