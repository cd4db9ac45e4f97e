// The bed fraction file "fracres".
#pragma once

// Writes the fraction file; the argument is not used.
void writeFracres(int unused);
