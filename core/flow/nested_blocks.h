// Coupling of nested blocks into the equations of the main flow loop
// (F 261); placeholders until built.
#pragma once

// Sources from the parent block into the nested cells (F 261 11..19).
void nestedBlockSources();
// Average of the nested cells written back to the parent (F 261 1..9).
void nestedBlockAverage();
