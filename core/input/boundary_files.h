// Optional boundary files read at the end of the control-file reading:
// "cyclic" (a vertical inflow profile), "inflow" (inflow values on a
// cross-section grid) and "inspace" (sediment inflow per size fraction).
// A missing file is no error. The tables they fill are declared in
// core/model/boundary_tables.h; every index read from a file is checked
// against the table's capacity, and a bad file ends the process with a log
// message.
#pragma once

// Reads "cyclic": per level k = 1 .. nk "level u k epsilon".
void readCyclicFile();
// Reads "inflow": records "D p q u v w k epsilon".
void readInflowFile();
// Reads "inspace": an optional "A mode" first, then B (fixed values) or T/C
// (time series, needs F 294) data sets.
void readInspaceFile();
