// Coupling of the parent grid to the solution in its nested blocks (F 261),
// beside the interface faces: an averaging of the solved field after the
// solve (first F 261 value 1..9), or extra diagonal and source terms before
// it (11..19). The second F 261 value is the coupling factor f of both.
// Each nested cell knows its parent-grid cell in Cparent; nothing happens on
// a grid without nested blocks (MaxNested 0).
#pragma once

// Adds the coupling terms of the first F 261 value to Cap and Csource of the
// parent cells of the current Equation's field Cf (before its solve):
// 11-15 divide the parent's Cap by (1 - f) once per nested cell and add
// Cf_c f Cap_p; 16 (all nested levels) and 17 (levels above 1) raise Cap_p by
// the nested cell's share of it, progressively; 18 pulls cells towards the
// mean of the nested boundary cells of interface entries with a negative
// first weight; 19 replaces the covered share of each main-grid cell's source
// by the sources of its nested cells (levels above 1). 11-15 with f of 1 or
// more end the process with exit code 1 before changing anything.
void nestedBlockSources();

// Replaces the value of every cell of the blocks with a nesting level below
// MaxNested by f x (volume mean over the cell: its nested cells, and its own
// value for the uncovered volume) + (1 - f) x its own value; a cell without
// nested cells keeps its value. All nested cells deposit before any parent
// changes, so an intermediate block passes on its value from before its own
// update. Uses Cap and Csource of those blocks as scratch: the assembled
// equation is lost.
void nestedBlockAverage();

// Calls so far, and an optional observer called with the routine's name at
// the start of every call (tests of the flow phases that call them).
int nestedBlockSourcesCalls();
int nestedBlockAverageCalls();
void setNestedBlockObserver(void (*observer)(const char* name));
