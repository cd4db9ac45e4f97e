// Optional boundary files read at the end of the control-file reading:
// "cyclic" (a vertical inflow profile), "inflow" (inflow values on a
// cross-section grid) and "inspace" (sediment inflow per size fraction).
// A missing file is no error.
#pragma once

void readCyclicFile();
void readInflowFile();
void readInspaceFile();
