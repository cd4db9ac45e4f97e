// Rows of the control-file reader's table: K, P, W, H and L data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"

void defineRowsKPWHL() {
    defineRow('W', 1, "fff", {50, 1.0, 1.0})
        .range(1, 1, 1800).range(2, 1e-10, 1e15).atMost(3, 10000)
        .fails("Input error for W 1 in control")
        .then([](DataSetValues&, int) { W1Read = true; });
}

void handleP(ControlReader& in) { handleNumbered(in, 'P', true); }
void handleH(ControlReader& in) { (void)in; }
void handleL(ControlReader& in) { (void)in; }
