// Bed cohesion and bed angles per bed cell.
#pragma once

// Reads the optional file "bedangle" into Bangle1 .. Bangle4.
void readBedangle();
