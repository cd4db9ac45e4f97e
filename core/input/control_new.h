// "control.new": a control file for the user to copy lines from (above all
// the W 6 lines of the fixed grid points); not a complete control file.
#pragma once

// Creates or empties "control.new" and writes it.
void writeControlNew();

// Until the writer is built the call is only recorded: the number of calls so
// far, and an optional observer called on every call (tests).
int controlNewWriteCalls();
void setControlNewWriteObserver(void (*observer)());
