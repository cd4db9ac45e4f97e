// Results at the points of interest of the "interpol" file ("interres").
#pragma once

// Writes the point results; numbered > 0 forces the numbered names.
void writeInterres(int numbered);
