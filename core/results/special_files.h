// The small files that the output schedule writes itself: the dabik cell
// table, "beddata.sim", "plonex", "habitat" and the "ravavu.spe" variants.
#pragma once

// One line per cell: centre, velocities, pressure, k, epsilon, eddy viscosity,
// total concentration. "DabikPkt.dat", or the series "dabik_00000.dat" ...
// with P 10 or P 15. Ends the process (-3) when the file cannot be opened.
void writeDabikTable();

// Centre and bed level of every bottom cell.
void writeBeddataSim();

// Mid-points of the outer sides of every bottom cell.
void writePlonex();

// Twenty depth classes and twenty speed classes of the columns of the active
// range, with the bed area of each class.
void writeHabitat();

// The "ravavu.spe" variants: fraction of sloping bed area; discharge through
// the middle i line of block 1; the profile along the middle j line of the
// slide blocks (the numbered series with P 10 or P 15); the same profile
// appended to one file per program run.
void writeSpeSlopingArea();
void writeSpeDischarge();
void writeSpeProfile();
void writeSpeProfileAppended();

// A file of the ones above that cannot be opened: the log gets
// "Warning: cannot open file '<name>'" and the call goes on.
void warnCannotOpen(const char* name);
