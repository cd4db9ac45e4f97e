// The bed shear per grid column that the reference concentration starts
// from, and the turbulent energy of bottom cells at discharge-group faces.
// Each option takes no arguments; the caller runs the ones whose data set is
// set, in the order declared here. Only the columns of block 1 are written;
// the changes to Ckinen stay until the flow recomputes it.
#pragma once

// F 320 > 0: a bottom cell at an inflow face takes the turbulent energy of the
// cell one (F 320 2 or 12: two) inward; with F 320 >= 20 a bottom cell at an
// outflow face takes the smaller of its own and the inward one's (21: two
// inward).
void inflowFaceTurbulence();

// F 499 1..6: bedshear of every wet column of block 1 from 300 k with the
// bed-form factor (rule 1, rescaled to mean 1 along each line i), the log law
// at the lowest cell (2), the surface slope (3) or their combinations (4-6).
void bedShearReduction();

// F 512: at the bottom cells of outflow faces whose column is shallower than
// the second value, k grows by (first value) / 300 on every call.
void groupColumnShear();

// F 189: bedshear = 300 x the largest k of the cells below the top cell that
// lie within the lowest cell's roughness height; 0 for dry and one-cell columns.
void bedShear();
