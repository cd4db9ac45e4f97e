// "control.new": a control file for the user to copy lines from (above all
// the W 6 lines of the fixed grid points); not a complete control file.
#pragma once

// Creates or empties "control.new" and writes the title, the run letters and
// options, the F data sets that differ from their comparison values, the data
// sets every case needs and the counted G, W, S and I records. A file that
// cannot be created ends the process (-4); a write error is reported in the
// status text and the log, and the caller goes on.
void writeControlNew();

// Creates or empties "control" and writes a minimal control file for the
// current grid sizes, after setting the G 3 levels to an even distribution and
// the W 2 list to 1, ni / 2, ni. Nothing in the program calls it.
void writeControlMinimal();
