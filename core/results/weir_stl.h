// The weir surface as an STL file.
#pragma once

// Reads the weir outline from "weir.txt" and writes the closed weir surface as
// the ASCII STL file "weir.stl". The result is not used.
int weirToStl();
