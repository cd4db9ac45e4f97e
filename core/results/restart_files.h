// Restart files of the water-quality constituents, the suspended-sediment
// concentrations and the bed fractions.
#pragma once

// Writes the F 50 constituents per cell to "compres" (or the series
// "compres.NNN" with P 9): -1 when the case has none (nothing written), 1 when
// the file cannot be created or written (an old "compres" is then left as it
// was), else 0.
int writeCompres();

// Sets Cconc row 0 to the sum of the sizes and writes every row per cell to
// "con2res.new" (series "con2res.NNN" with P 9; else with P 10 or P 15
// "con2res.NNNN" beside the numbered result and bed result; ".mpi%d" forms
// with F 308), each value with all 17 digits of a double, whole or not at all
// (a temporary name, then a rename): 1 when the file cannot be created or
// written, else 0.
int writeCon2res();

// Reads "compres" (F 50 > 0), "con2res" (F 37 > 0) and "fracres" (F 306 <= 0)
// back: 2 when "fracres" cannot be opened, 88 when a fraction line names a
// column outside the grid, else 0. A "con2res" for another grid ends the
// process with -1, fractions that do not sum to 1 with -3.
int readCompresFiles();
