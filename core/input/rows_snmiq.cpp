// Rows of the control-file reader's table: SNMIQ data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"

void defineRowsSNMIQ() {}

void handleS(ControlReader& in) { (void)in; }
void handleN(ControlReader& in) { (void)in; }
void handleM(ControlReader& in) { (void)in; }
void handleI(ControlReader& in) { (void)in; }
void handleQ(ControlReader& in) { (void)in; }
