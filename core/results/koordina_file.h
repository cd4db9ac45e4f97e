// The grid coordinate files "koordina.new" (the layout the grid reader reads
// as "koordina") and "koordina.si1".
#pragma once

// Writes both files; returns quietly when a file cannot be created.
void writeKoordina();
