// Restart files of the water-quality constituents, the suspended-sediment
// concentrations and the bed fractions.
#pragma once

// Writes the constituents per cell to "compres" (or a file of a numbered series).
int writeCompres();

// Writes the concentrations per size and cell to "con2res.new" (or a file of a
// numbered series).
int writeCon2res();

// Reads "compres", "con2res" and "fracres" back, checking their sizes; ends
// the process with -1 when a file does not match the grid.
int readCompresFiles();
