// Reading a saved unstructured grid ("unstruc" with its grid point files).
#pragma once

// 0 after a complete reading; 1 when "unstruc" cannot be opened; -1 when the
// unstructured arrays cannot be had; -54 / -55 when a block's jend / iend is
// not below the G 1 nj / ni; -58 when a point of "koomin" or "koomink" does not
// match the grid.
int ReadUnstructure();

// The status text of a reading that failed (a result other than 0), for the
// status line: null for 1, whose text ReadUnstructure has set itself.
const char* unstrucReadingError(int result);
