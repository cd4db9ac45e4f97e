// The weir surface as an STL file.
#pragma once

// Reads the weir outline from "weir.txt" (per line a point of the first outline
// and the matching point of the second, six numbers; at most 499 lines, the
// reading ends at the first incomplete line) and writes the closed surface as
// the ASCII STL file "weir.stl": the wall between the outlines and a cap over
// each, fanned from its centroid, every facet facing outward (whichever way
// the outlines run) with its unit normal. 0 when written; 1 when "weir.txt" is missing
// or "weir.stl" cannot be created (then nothing is written).
int weirToStl();
