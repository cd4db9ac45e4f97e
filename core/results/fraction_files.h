// The bed fraction file "fracres".
#pragma once

// Writes the fraction file ("fracres.new" or a file of the numbered series);
// the argument is not used. A name that cannot be created ends the process (-3).
void writeFracres(int unused);

// writeFracres with a result, for callers that expect one; always 0.
int writeFracresEntry();
