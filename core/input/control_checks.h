// Combination checks after the first pass over the control file: tests of
// data sets that may come in any order. Some stop the run with the reader's
// input-error code InputErrorExit (every refused combination, an F 64 that
// names no vertical algorithm, N fractions that do not sum to 1), some only
// write a warning.
#pragma once

// Before the structured arrays are allocated.
void checkControlFirstGroup();
// After the log has been reopened and the title written; includes the sum
// check of the N data sets.
void checkControlSecondGroup();

#include <cstdio>

// Grid indexes that data sets give (the F 91 reference cell) are checked
// against G 1, which may come later in the file, after reading; their lines
// are taken from the control file while it is open. Call before the first group.
void noteGridIndexLines(std::FILE* control);

// Once the grid is read (koosurf, unstruc, alldata): the F 91 reference cell
// must be a column of one of its blocks; else the line of the data set and
// the grid's columns in the log, and the reader's input-error end.
void checkReferenceColumnInGrid();
