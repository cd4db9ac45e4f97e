// The grid coordinate files "koordina.new" (the layout the grid reader reads
// as "koordina"; in a partitioned run "koorina.mpi%d.new") and "koordina.si1".
#pragma once

// Writes both files; a file that cannot be created gets a warning in the log
// and ends the routine.
void writeKoordina();
