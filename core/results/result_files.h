// The result file (flow field) and the bed-result file (bed levels, roughness
// and layers), written for restarts and read back by run letter R.
//
// Writers and readers use different names: written "result.end" (or
// "result.csh", "resultb", "result.mpi<p>", the numbered "result.0000" ...)
// and "bedres.t" (or "bedres.mpi<p>.t", "bedres.0000" ...), read "result"
// ("result.mpi<p>", raw "resultb") and "bedres" ("bedres.mpi<p>"). The user
// renames a written file to restart from it; the program never renames.
//
// Text result: a title line (empty title, so that the line starts with a
// blank), iteration, residuals, roughness, the lines "MaxDepth :", "Driver 68
// :", "Outcome :" and "Grid :" (the grid's fingerprint), the U line of grid
// counts, a heading, then "C n u v w k epsilon p" per cell and "F n flux" per
// face. Raw result (F 48 = 15): Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Cpres
// (NoCells + 1 doubles each) and Fflux (NoSurfaces + 1), native byte order
// (little-endian x86-64 is the supported layout), then a trailer of 32 bytes:
// "KOBRUGRD", the cell and face counts and the fingerprint (64-bit integers).
// A reader of an earlier version reads the values and never comes to the
// trailer or the "Grid :" line (no record letter in it); files written before
// them are read as before where their counts (or, raw, their size) fit.
#pragma once

#include <string>

// A number that stands for the layout of the grid's first `cells` cells and
// first `blocks` blocks: the blocks' index ranges and their ranges of cells
// and faces, and each cell's neighbours below and above (cells past
// `cells`, an appended layer's, count as none). Two grids made from the same
// blocks with the same cell layers in every column have the same number,
// wherever their points lie; a result file carries the number of the grid it
// was written on, and the reader refuses a file of another grid with the same
// counts. `faces` enters as a count.
unsigned long long gridFingerprint(int cells, int faces, int blocks);

// The size of the raw result's trailer.
constexpr long RawResultTrailer = 32;

// Writes the result file. Ends the process with -3 when it cannot be opened.
void writeResult();

// Writes the bed-result file (the output dispatcher checks that bed cells and
// the bed arrays exist). Ends the process with -3 when it cannot be opened.
void writeBedResult();

// Reads "bedres" when present (then rebuilds the grid from its levels), then
// the result file into the current grid. Ends the process with -3 on
// bed-result sizes other than G 1 or a missing "resultb", -4 on a short
// "resultb", -1 on a record that names a cell, face or column outside the
// grid. A missing or mismatched text result is reported and leaves
// FlowInitialized unset. A text result written over a grid that carries the
// depth-averaged layer holds the cells before it (the counts of the grid as
// made): it is read, and the layer takes the flow of its columns.
// Returns 0 when the flow was read, 1 when there is no text result (or no
// case arrays), -1 when the result does not fit the grid.
int readres();

// readres on named files: the bed-result file bedres first when it is there
// (empty: none), then the result file name, raw (F 48 15's form) or text.
// The windows read back with it the files their Save result wrote.
int readresFrom(const std::string& name, const std::string& bedres, bool raw);

// readres, then ReadingFiles = 0.
void readresEntry();

// Before the first grid of a run whose letters read 'result' (R before X):
// the layers of that grid are counted from the MaxDepth the result's grid was
// made with, when its head gives one larger than this run's, so that a
// continuation started on the surface the result ended on (lower than the
// surface that run started on) has the result's cells. Nothing with F 209
// (which fixes MaxDepth) or a raw result.
void takeResultDepthScale();
